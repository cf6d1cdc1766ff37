#include <unistd.h>

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/CliMain.h"

namespace {

// Commands that read and write preset files and photos and nothing else. They need no application object:
// no event loop, no program name for a lock file, no system error texts in the user's language.
// Everything else (the cart and the card commands) runs with one, as the window does.
bool NeedsApplication(int argc, char* argv[]) {
    if (argc < 2) return true;
    for (const char* command : {"show", "set", "check", "apply", "--help", "-h", "help", "--version"}) {
        if (std::strcmp(argv[1], command) == 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::optional<QCoreApplication> app;
    if (NeedsApplication(argc, argv)) app.emplace(argc, argv);
    // Without the object, the arguments are decoded as it decodes them.
    QStringList args;
    if (app) {
        args = QCoreApplication::arguments().mid(1);
    } else {
        for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    CliContext context;
    context.standardErrorIsTerminal = ::isatty(STDERR_FILENO) == 1;
    const int status = RunCli(args, out, err, context);
    out.flush();
    err.flush();
    return status;
}
