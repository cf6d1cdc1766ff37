#include "app/CCaptoriaApp.h"

int main(int argc, char** argv) {
    // --help and --version answer before there is an application object to connect to a display.
    if (const std::optional<int> status = CCaptoriaApp::AnswerInfoOption(argc, argv)) return *status;
    CCaptoriaApp app(argc, argv);
    return app.Run();
}
