#include "app/CCaptoriaApp.h"

int main(int argc, char** argv) {
    CCaptoriaApp app(argc, argv);
    return app.Run();
}
