#include "form/EntryTabWidget.h"

#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

#include "form/EntryTabBar.h"

EntryTabWidget::EntryTabWidget(QWidget* parent) : QTabWidget(parent), bar_(new EntryTabBar(this)) {
    setTabBar(bar_);
    // The style puts the frame and the page a pixel nearer the tab row than the editor always has
    // (see paintEvent).
    if (auto* stack = findChild<QStackedWidget*>(QStringLiteral("qt_tabwidget_stackedwidget")))
        stack->setContentsMargins(0, 1, 0, 0);
}

QSize EntryTabWidget::PageSize() const {
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this).size() - QSize(0, 1);
}

void EntryTabWidget::paintEvent(QPaintEvent*) {
    // The frame's top edge runs along the tab row's lowest pixel row.
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = QRect(0, bar_->height() - 1, width(), height() - bar_->height() + 1);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = bar_->size();
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
}
