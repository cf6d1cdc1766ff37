#include "app/CCaptoriaApp.h"

#include "app/IPTCMainDialog.h"

CCaptoriaApp::CCaptoriaApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Captoria"));
}

int CCaptoriaApp::Run() {
    IPTCMainDialog mainWindow(CommandLinePath(arguments()));
    QuitWhenIdle::Arm(&mainWindow);
    mainWindow.exec();
    return 0;
}

QString CCaptoriaApp::CommandLinePath(const QStringList& arguments) {
    QString path = arguments.mid(1).join(QLatin1Char(' '));
    if (path.size() > 1 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    return path;
}
