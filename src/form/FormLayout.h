#pragma once

#include <QHash>
#include <QPointF>
#include <QRect>
#include <QVector>
#include <QWidget>

#include "catalogue/FieldCatalogue.h"

class QComboBox;
class QHelpEvent;
class QPainter;
class QPushButton;

// The content of the form and of the structured-entry editor's pages: every section header, label
// and control, built from the field catalogue and laid out in pixels for the screen's scale factors.
// The form moves this one widget to scroll, so the controls and the section underlines it paints
// move together. Owns everything it creates.
class FormLayout : public QWidget {
    Q_OBJECT

public:
    // How the painted texts and the choice lists look where the layout is used.
    struct Look {
        QColor text;                   // headers and labels
        bool underlineHeaders = true;  // a line below each section header
        bool emptyChoiceEntry = true;  // choice lists offer their empty entry (no value)
        QColor focusRing;              // a ring drawn around the focused control; none when invalid
    };
    // Light text on the dark form, underlined sections, choice lists that can be emptied, and a light
    // ring around the focused control: the style's own focus frame is a thin dark line that the dark
    // form swallows.
    static Look FormLook();
    // Window text on an editor page; the caption is not underlined and a chosen type cannot be
    // taken back to none.
    static Look PageLook();

    // `sx`, `sy`: the scale factors (see ScaleFactors).
    FormLayout(QWidget* form, double sx, double sy, const Look& look = FormLook());

    // Builds every row for a form `formWidth` pixels wide and returns the content height. Once only.
    int Build(int formWidth);
    // The same for `count` sections from `sections`, for example one structure kind on a page.
    int Build(int width, const CatalogueSection* sections, int count);

    // The screen's logical dots per inch, clamped to 96..192, over 96; 1.0 while no screen answers.
    static QPointF ScaleFactors();

    // A measure for 96 dots per inch, scaled and truncated toward zero.
    static int Scaled(double value, double factor) { return static_cast<int>(value * factor); }

    // The control with field id `id` (text field, choice list, "Edit" or "Select" button), or nullptr.
    QWidget* Control(int id) const { return controls_.value(id); }

    // Every control in creation order, which is the keyboard order.
    const QVector<QWidget*>& FocusOrder() const { return focusOrder_; }

    // A section header or a row label. Neither takes focus nor carries a control id, so the layout
    // paints them itself rather than keeping a widget for each.
    struct StaticText {
        QString text;
        QRect rect;     // in content coordinates; the text is clipped to it
        int flags = 0;  // alignment and wrapping, as QPainter::drawText takes them
    };

    // In creation order.
    const QVector<StaticText>& Headers() const { return headers_; }
    // For each header, the position in FocusOrder of its section's first control.
    const QVector<int>& SectionStarts() const { return sectionStarts_; }
    const QVector<StaticText>& Labels() const { return labels_; }
    QFont HeaderFont() const { return headerFont_; }

    // Text of a text field as the preset holds it (lines separated by CR LF); empty for other ids.
    QString TextOf(int id) const;
    void SetTextOf(int id, const QString& text);

    // The selected position of a choice list (-1 for none); setting -1 clears the selection.
    int ChoiceOf(int id) const;
    void SetChoiceOf(int id, int position);

    // The stored value of a choice list's selected item; empty for none.
    QString ChoiceValueOf(int id) const;
    // Selects the item that stores `value` exactly. A value that no item stores is kept as an extra
    // item at the end, showing the stored text, so it is neither hidden nor lost; an empty value
    // clears the selection.
    void SetChoiceValueOf(int id, const QString& value);

    // Shows the control's help text wrapped at the tooltip width for a tooltip event of the control
    // or of its viewport. Returns whether the event was handled.
    bool ShowToolTip(QObject* watched, QHelpEvent* event) const;

    // The width long help texts wrap at, and a help text wrapped to it for display.
    int ToolTipWidth() const { return toolTipWidth_; }
    QString WrappedToolTip(const QString& text) const;

    // The focus ring: two pixels wide at 96 dots per inch, more at larger scales, one pixel away
    // from the control's edges.
    static constexpr int kFocusRingGap = 1;
    int FocusRingWidth() const { return qMax(2, Scaled(2, qMin(sx_, sy_))); }
    QColor FocusRingColour() const { return look_.focusRing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int LayOutColumn(const QVector<FieldRow>& rows, int x, int y);
    QWidget* CreateControl(const FieldRow& row, const QRect& rect);
    void PaintStatics(QPainter& painter, const QVector<StaticText>& texts, const QRect& dirty) const;
    void Register(QWidget* control, int id);
    QRect FocusRingRect(const QWidget* control) const;
    // The control that has the focus or holds it; nullptr when the focus is elsewhere.
    QWidget* FocusedControl() const;

    double sx_;
    double sy_;
    Look look_;
    int width_ = 0;  // the form's width W, measured once
    int toolTipWidth_ = 0;
    QFont headerFont_;
    QHash<int, QWidget*> controls_;
    QVector<QWidget*> focusOrder_;
    QVector<StaticText> headers_;
    QVector<int> sectionStarts_;
    QVector<StaticText> labels_;
};
