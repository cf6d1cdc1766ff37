#include "app/CCaptoriaApp.h"

#include <QClipboard>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

#include "BuildSettings.h"
#include "app/AppResources.h"
#include "app/IPTCMainDialog.h"

namespace {

// Whether text the user copied is still served by this process. On X11 the owner of the clipboard
// or the selection serves it, and the application object hands it on to the clipboard manager
// while it is destroyed; ending without that would lose it.
bool ServesClipboard() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard->ownsClipboard() || (clipboard->supportsSelection() && clipboard->ownsSelection());
}

}  // namespace

CCaptoriaApp::CCaptoriaApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Captoria"));
    // The large and the small window icon; the images are read only when a window shows them.
    setWindowIcon(AppResources::ApplicationIcon());
}

std::optional<int> CCaptoriaApp::AnswerInfoOption(int argc, char** argv) {
    if (argc != 2) return std::nullopt;
    const QByteArray option(argv[1]);
    QByteArray text;
    if (option == "--help" || option == "-h")
        text = Usage().toUtf8();
    else if (option == "--version")
        text = QByteArray("captoria ") + BuildSettings::kProductVersion + '\n';
    else
        return std::nullopt;
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

QString CCaptoriaApp::Usage() {
    return QStringLiteral(
        "Usage: captoria [PRESET.xmp]\n"
        "\n"
        "Opens the Captoria window, where an IPTC metadata preset is filled in, saved, put into the\n"
        "cart and exported to a memory card. A preset named on the command line is loaded into the\n"
        "window at start (the whole rest of the command line is one path).\n"
        "\n"
        "Options:\n"
        "  -h, --help   show this text\n"
        "  --version    show the version\n"
        "\n"
        "captoria-cli does the same work without a window: captoria-cli --help.\n");
}

int CCaptoriaApp::Run(const std::function<void(QDialog&)>& beforeExec) {
    IPTCMainDialog mainWindow(CommandLinePath(arguments()));
    if (beforeExec) beforeExec(mainWindow);
    mainWindow.exec();
    // Once the window has closed, nothing the user made is left in memory: closing asked about
    // unsaved changes, and saves, cart copies and exports are on disk before their commands return.
    // Taking down some two hundred widgets, the fonts and the display connection piece by piece is
    // work the system does at once when the process ends.
    if (!ServesClipboard()) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

QString CCaptoriaApp::CommandLinePath(const QStringList& arguments) {
    QString path = arguments.mid(1).join(QLatin1Char(' '));
    if (path.size() > 1 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    return path;
}
