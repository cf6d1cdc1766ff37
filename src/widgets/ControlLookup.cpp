/*
 * Stores a numeric id as a dynamic Qt property on widgets, reads it back, finds it in a widget
 * tree and steps through a keyboard order for Tab and Shift+Tab. FindControl and
 * NextInKeyboardOrder both go through ControlId.
 */
#include "widgets/ControlLookup.h"

#include <QVariant>
#include <QWidget>

void SetControlId(QWidget* control, int id) {
    control->setProperty(kControlIdProperty, id);
}

int ControlId(const QObject* object) {
    if (!object) return -1;
    bool ok = false;
    // A missing property gives an invalid QVariant, so `ok` stays false and the answer is -1.
    const int id = object->property(kControlIdProperty).toInt(&ok);
    return ok ? id : -1;
}

QWidget* FindControl(QWidget* root, int id) {
    if (!root) return nullptr;
    if (ControlId(root) == id) return root;
    // findChildren searches recursively, so grandchildren are found too.
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (ControlId(child) == id) return child;
    }
    return nullptr;
}

QWidget* NextInKeyboardOrder(const QVector<QWidget*>& order, const QWidget* focus, bool next, const QWidget* shownIn,
                             OrderEnd end) {
    const int count = static_cast<int>(order.size());
    // A start of -1 (or `count`) makes the first step land on index 0 (or `count` - 1).
    int current = next ? -1 : count;
    for (int i = 0; i < count; ++i) {
        if (order[i] == focus || order[i]->isAncestorOf(focus)) {
            current = i;
            break;
        }
    }
    // At most `count` steps, so under Wrap each entry is tried once, the current one last; an
    // empty order returns nullptr without dividing by zero.
    for (int step = 1; step <= count; ++step) {
        const int raw = current + (next ? step : -step);
        if ((raw < 0 || raw >= count) && end == OrderEnd::Leave) return nullptr;
        // Wraps both ways: with `count` 3, `raw` -1 gives (-1 + 3) % 3 = 2.
        QWidget* candidate = order[(raw % count + count) % count];
        if (candidate->isEnabled() && candidate->isVisibleTo(shownIn) && (candidate->focusPolicy() & Qt::TabFocus))
            return candidate;
    }
    return nullptr;
}
