#pragma once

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
