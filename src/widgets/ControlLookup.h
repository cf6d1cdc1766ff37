#pragma once

#include <QVector>
#include <QWidget>

// Controls made from the catalogue or a window layout carry their numeric control id, so commands,
// the keyboard rules and tests can address them the way the layouts name them.
inline constexpr const char* kControlIdProperty = "controlId";

void SetControlId(QWidget* control, int id);

// The control id of `object`, or -1 when it has none.
int ControlId(const QObject* object);

// The first widget at or below `root` (in creation order) with control id `id`, or nullptr.
QWidget* FindControl(QWidget* root, int id);

// The same, cast to the expected control class; nullptr when the id is missing or of another kind.
template <class T>
T* FindControlAs(QWidget* root, int id) {
    return qobject_cast<T*>(FindControl(root, id));
}

// How a keyboard order ends: it wraps around to its other end, or it is left to the window.
enum class OrderEnd { Wrap, Leave };

// The control that Tab (`next`) or Shift+Tab moves to from `focus` in `order`: the nearest one that
// is enabled, shown below `shownIn` and takes the focus from the keyboard. A `focus` outside the
// order counts as standing before its start (after its end for Shift+Tab). nullptr when there is
// none, and with OrderEnd::Leave also when the step runs past either end.
QWidget* NextInKeyboardOrder(const QVector<QWidget*>& order, const QWidget* focus, bool next, const QWidget* shownIn,
                             OrderEnd end);
