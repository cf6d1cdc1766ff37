/*
 * Draws the editor's tab row itself. Every tab gets one size from tabSizeHint. paintEvent fills
 * each tab's rectangle, outlines it and centres its title; on the selected tab, while the row has
 * the focus, it also adds the style's focus frame. All colours come from the palette's button face
 * through Shade.
 */
#include "form/EntryTabBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

EntryTabBar::EntryTabBar(QWidget* parent) : QTabBar(parent) {
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
    // Strong focus puts the row into the editor's keyboard cycle.
    setFocusPolicy(Qt::StrongFocus);
}

// The result is always opaque. With delta −0x10 a channel of 0xF0 gives 0xE0; with +0x08 a channel
// of 0xFC stops at 0xFF.
QColor EntryTabBar::Shade(const QColor& colour, int delta) {
    return QColor(qBound(0, colour.red() + delta, 255), qBound(0, colour.green() + delta, 255),
                  qBound(0, colour.blue() + delta, 255));
}

QColor EntryTabBar::SelectedColour() const {
    return palette().color(QPalette::Button);
}

QColor EntryTabBar::OtherColour() const {
    return Shade(palette().color(QPalette::Button), -0x10);
}

QSize EntryTabBar::tabSizeHint(int) const {
    // One width for every tab, wide enough for two digits.
    const QFontMetrics metrics = fontMetrics();
    // If "00" is 14 pixels wide and a line is 16 high, every tab is 46 by 24.
    return QSize(metrics.horizontalAdvance(QStringLiteral("00")) + 2 * metrics.height(), metrics.height() + 8);
}

QSize EntryTabBar::minimumTabSizeHint(int index) const {
    return tabSizeHint(index);
}

void EntryTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    for (int i = 0; i < count(); ++i) {
        const QRect rect = tabRect(i);
        if (!rect.isValid()) continue;
        const bool selected = i == currentIndex();
        const QColor fill = selected ? SelectedColour() : OtherColour();
        painter.fillRect(rect, fill);
        painter.setPen(palette().color(QPalette::Mid));
        // The selected tab's outline reaches one pixel row lower than the others' outlines.
        painter.drawRect(rect.adjusted(0, 0, -1, selected ? 0 : -1));
        // The title is centred on its own extent, as measured.
        const QString title = tabText(i).left(100);
        const int textWidth = metrics.horizontalAdvance(title);
        const int textHeight = metrics.height();
        // In a 46-pixel tab, a 14-pixel title starts 16 pixels in.
        const QPoint topLeft(rect.left() + rect.width() / 2 - textWidth / 2,
                             rect.top() + rect.height() / 2 - textHeight / 2);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(QRect(topLeft, QSize(textWidth, textHeight)), Qt::AlignLeft | Qt::AlignTop, title);
        if (selected && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect.adjusted(3, 3, -3, -3);
            focus.backgroundColor = fill;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}
