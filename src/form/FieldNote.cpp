/*
 * Shows a tooltip-style note at a field without taking the focus. It hides after kShowMs, or
 * sooner when an application-wide event filter sees a reason. ShowAt installs the filter and
 * starts the timer. hideEvent, reached however the note hides, removes the filter and stops the
 * timer, so the filter runs only while a note shows.
 */
#include "form/FieldNote.h"

#include <QAccessible>
#include <QApplication>
#include <QScreen>
#include <QTimer>

FieldNote::FieldNote(QWidget* owner)
    : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), timer_(new QTimer(this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(4);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setPalette(QApplication::palette("QToolTip"));
    setAutoFillBackground(true);
    timer_->setSingleShot(true);
    timer_->setInterval(kShowMs);
    connect(timer_, &QTimer::timeout, this, &QWidget::hide);
}

void FieldNote::ShowAt(QWidget* field, const QString& text) {
    if (!field) return;
    field_ = field;
    setText(text);
    setAccessibleName(text);
    adjustSize();

    QPoint place = field->mapToGlobal(QPoint(0, field->height() + kGap));
    if (const QScreen* screen = field->screen()) {
        const QRect area = screen->availableGeometry();
        if (place.y() + height() > area.bottom()) place.setY(field->mapToGlobal(QPoint(0, 0)).y() - kGap - height());
        // The note moves above the field when it would pass the screen's usable bottom. Its left
        // edge is kept so that its right edge stays on screen: in an area 1920 wide, a 300-pixel
        // note at x 1800 moves to 1620.
        place.setX(qBound(area.left(), place.x(), qMax(area.left(), area.right() + 1 - width())));
    }
    move(place);
    qApp->installEventFilter(this);
    show();
    raise();
    timer_->start();

    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

bool FieldNote::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::FocusOut:
        case QEvent::Hide:
            if (watched == field_ || watched == (field_ ? field_->window() : nullptr)) hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowDeactivate:
            if (field_ && watched == field_->window()) hide();
            break;
        // A press or a wheel turn anywhere, on the note included, sends the note away.
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            hide();
            break;
        default:
            break;
    }
    // Every event still goes on to its target, which is why typing keeps reaching the field.
    return false;
}

void FieldNote::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    timer_->stop();
    QLabel::hideEvent(event);
}

void FieldNote::mousePressEvent(QMouseEvent*) {
    hide();
}
