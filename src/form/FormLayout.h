#pragma once

#include <QHash>
#include <QPointF>
#include <QRect>
#include <QVector>
#include <QWidget>

#include "catalogue/FieldCatalogue.h"

class QComboBox;
class QPainter;
class QPushButton;

// The form's content: every section header, label and control, built from the field catalogue and
// laid out in pixels for the screen's scale factors. The form moves this one widget to scroll, so
// the controls and the section underlines it paints move together. Owns everything it creates.
class FormLayout : public QWidget {
    Q_OBJECT

public:
    // `sx`, `sy`: the scale factors (see ScaleFactors).
    FormLayout(QWidget* form, double sx, double sy);

    // Builds every row for a form `formWidth` pixels wide and returns the content height. Once only.
    int Build(int formWidth);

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
    const QVector<StaticText>& Labels() const { return labels_; }
    QFont HeaderFont() const { return headerFont_; }

    // Text of a text field as the preset holds it (lines separated by CR LF); empty for other ids.
    QString TextOf(int id) const;
    void SetTextOf(int id, const QString& text);

    // The selected position of a choice list (-1 for none); setting -1 clears the selection.
    int ChoiceOf(int id) const;
    void SetChoiceOf(int id, int position);

    // The width long help texts wrap at, and a help text wrapped to it for display.
    int ToolTipWidth() const { return toolTipWidth_; }
    QString WrappedToolTip(const QString& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int LayOutColumn(const QVector<FieldRow>& rows, int x, int y);
    QWidget* CreateControl(const FieldRow& row, const QRect& rect);
    void PaintStatics(QPainter& painter, const QVector<StaticText>& texts, const QRect& dirty) const;
    void Register(QWidget* control, int id);

    double sx_;
    double sy_;
    int width_ = 0;  // the form's width W, measured once
    int toolTipWidth_ = 0;
    QFont headerFont_;
    QHash<int, QWidget*> controls_;
    QVector<QWidget*> focusOrder_;
    QVector<StaticText> headers_;
    QVector<StaticText> labels_;
};
