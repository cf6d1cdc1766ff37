#include "app/AppResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void RegisterCaptoriaResources() {
    Q_INIT_RESOURCE(captoria);
}

void AppResources::Init() {
    static const bool registered = (RegisterCaptoriaResources(), true);
    Q_UNUSED(registered);
}
