// captoria-cli with a stop at a named step of the writing code, for tests and the kill runs that
// kill it exactly there:
//
//   cli_step_child [--stop-at STEP[#N] | --kill-at STEP[#N]] [--] CAPTORIA-CLI ARGUMENTS...
//
// --stop-at stops the process with SIGSTOP at the N-th time (default: first) it reaches STEP, for
// the caller to kill or continue; --kill-at ends it there with SIGKILL. Without either it is
// captoria-cli. The steps are those passed to StepHook::Reach ("save.written", "cart.staged", ...).
#include <signal.h>

#include <QCoreApplication>
#include <QTextStream>
#include <cstring>

#include "base/StepHook.h"
#include "cli/CliMain.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);

    QByteArray step;
    int occurrence = 1;
    int signal = 0;
    if (!args.isEmpty() && (args.first() == QLatin1String("--stop-at") || args.first() == QLatin1String("--kill-at"))) {
        signal = args.first() == QLatin1String("--stop-at") ? SIGSTOP : SIGKILL;
        const QString chosen = args.value(1);
        const int hash = chosen.indexOf(QLatin1Char('#'));
        step = (hash < 0 ? chosen : chosen.left(hash)).toUtf8();
        if (hash >= 0) occurrence = qMax(1, chosen.mid(hash + 1).toInt());
        args = args.mid(2);
    }
    if (!args.isEmpty() && args.first() == QLatin1String("--")) args.removeFirst();

    if (signal != 0) {
        StepHook::SetForTesting([step, occurrence, signal, reached = 0](const char* name) mutable {
            if (step == name && ++reached == occurrence) ::raise(signal);
        });
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = RunCli(args, out, err);
    out.flush();
    err.flush();
    return status;
}
