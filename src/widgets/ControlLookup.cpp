#include "widgets/ControlLookup.h"

#include <QVariant>
#include <QWidget>

void SetControlId(QWidget* control, int id) {
    control->setProperty(kControlIdProperty, id);
}

int ControlId(const QObject* object) {
    if (!object) return -1;
    bool ok = false;
    const int id = object->property(kControlIdProperty).toInt(&ok);
    return ok ? id : -1;
}

QWidget* FindControl(QWidget* root, int id) {
    if (!root) return nullptr;
    if (ControlId(root) == id) return root;
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (ControlId(child) == id) return child;
    }
    return nullptr;
}
