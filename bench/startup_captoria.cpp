// The application of the start-up benchmark: captoria as its main() starts it, with the window
// reporting "idle" and ending once it is ready to use. The hook lives here, not in the shipped
// program.
#include <QDialog>

#include "QuitWhenIdle.h"
#include "app/CCaptoriaApp.h"

int main(int argc, char** argv) {
    CCaptoriaApp app(argc, argv);
    return app.Run([](QDialog& mainWindow) { QuitWhenIdle::Arm(&mainWindow); });
}
