#pragma once

#include <QVector>
#include <QWidget>

#include "xmp/EntryList.h"

class FormLayout;
class QScrollArea;
namespace InputRules {
class InputFilter;
}

// One page of the structured-entry editor: the member fields of one entry of a structure kind, in
// the kind's two columns, laid out as the form lays out its rows. A page shorter than its content
// scrolls, and a control that takes the focus is scrolled into view with its label.
class CPropertySetDialog : public QWidget {
    Q_OBJECT

public:
    // Builds the page for `kindId` in the given size, for the scale factors `sx`, `sy`.
    CPropertySetDialog(int kindId, const QSize& size, double sx, double sy, QWidget* parent = nullptr);

    // The least height in which a page of `kindId` is usable: its tallest control shows whole, with
    // room for the label above it, and never fewer than three rows.
    static int MinimumHeight(int kindId, double sy);

    // Shows the values of `entry`. A choice value that no item stores is kept as an extra item.
    void Fill(const StructuredEntry& entry);
    // The page's non-empty values by property index; push buttons give none.
    StructuredEntry Collect() const;

    // Built from an entry that was in the list when the editor opened.
    bool IsLoaded() const { return loaded_; }
    void SetLoaded(bool loaded) { loaded_ = loaded; }

    // Changes of text fields and choices since the page was filled.
    int EditCount() const { return edits_; }
    void ResetEditCount() { edits_ = 0; }

    // The first text field, which takes the focus when the page is shown.
    QWidget* FirstField() const;
    // Every control in keyboard order.
    const QVector<QWidget*>& FocusOrder() const;
    FormLayout* Layout() const { return layout_; }
    QScrollArea* ScrollArea() const { return scroll_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int kindId_;
    double sy_;
    QScrollArea* scroll_ = nullptr;
    FormLayout* layout_ = nullptr;
    InputRules::InputFilter* inputFilter_ = nullptr;
    bool loaded_ = false;
    int edits_ = 0;
};
