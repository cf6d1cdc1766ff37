/*
 * Turns Enter and Return into a click on the focused, enabled button inside `scope`, and accepts
 * the key even when nothing is clicked.
 */
#include "widgets/EnterKey.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace EnterKey {

bool PressFocusedButton(QKeyEvent* event, const QWidget* scope) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (button && button->isEnabled() && (button == scope || scope->isAncestorOf(button))) button->click();
    event->accept();
    return true;
}

}  // namespace EnterKey
