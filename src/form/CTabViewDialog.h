#pragma once

#include <QDialog>
#include <QTabBar>
#include <QVector>
#include <QWidget>

#include "xmp/EntryList.h"

class FormLayout;
class QPushButton;
namespace InputRules {
class InputFilter;
}

// One page of the structured-entry editor: the member fields of one entry of a structure kind, in
// the kind's two columns, laid out as the form lays out its rows.
class CPropertySetDialog : public QWidget {
    Q_OBJECT

public:
    // Builds the page for `kindId` as a child of `parent`, filling `area` (in the parent's
    // coordinates), for the scale factors `sx`, `sy`.
    CPropertySetDialog(int kindId, const QRect& area, double sx, double sy, QWidget* parent);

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int kindId_;
    FormLayout* layout_ = nullptr;
    InputRules::InputFilter* inputFilter_ = nullptr;
    bool loaded_ = false;
    int edits_ = 0;
};

// The tab row of the editor. Every tab has the same width and is drawn by the row itself: the
// selected tab in the button face colour, the others a shade darker.
class EntryTabBar : public QTabBar {
    Q_OBJECT

public:
    explicit EntryTabBar(QWidget* parent);

    QColor SelectedColour() const;
    QColor OtherColour() const;

    // Every tab has this size.
    QSize tabSizeHint(int index) const override;

protected:
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
};

// The structured-entry editor: one numbered tab per entry of one structure kind, "Add" and
// "Remove" for tabs, OK and Cancel. It edits a working copy of the kind's list, which the caller
// takes back only after OK with the modified flag set.
class CTabViewDialog : public QDialog {
    Q_OBJECT

public:
    // Control ids of the window.
    enum : int { kAddId = 1024, kRemoveId = 1025, kTabControlId = 1027 };
    static constexpr int kMaxTabs = 10;

    // `parent`: the form; the editor covers its window. `entries`: the working copy, rebuilt from
    // the pages by OK and Cancel.
    CTabViewDialog(QWidget* parent, int kindId, EntryList& entries, int maxTabs = kMaxTabs);
    ~CTabViewDialog() override;

    // Set by a confirmed Remove and by OK or Cancel when a page was edited.
    bool IsModified() const { return modified_; }

    // Rebuilds the working copy from the pages (entries without a value are left out) and returns
    // the number of edited pages.
    int Collect();

    // The "Add" and "Remove" buttons' commands.
    void AddTab();
    void RemoveTab();

    int TabCount() const { return static_cast<int>(pages_.size()); }
    EntryTabBar* Tabs() const { return tabs_; }
    CPropertySetDialog* Page(int index) const { return pages_.value(index); }
    CPropertySetDialog* CurrentPage() const;

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void ShowPage(int index);
    void StepTab(int step);
    void UpdateAddButton();
    CPropertySetDialog* NewPage();

    int kindId_;
    EntryList& entries_;
    int maxTabs_;
    bool modified_ = false;
    double sx_ = 1.0;
    double sy_ = 1.0;
    QWidget* tabControl_ = nullptr;
    EntryTabBar* tabs_ = nullptr;
    QRect displayArea_;  // where pages go, in the tab control's coordinates
    QVector<CPropertySetDialog*> pages_;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
};
