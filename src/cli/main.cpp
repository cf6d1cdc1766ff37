#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "cli/CliMain.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = RunCli(args, out, err);
    out.flush();
    err.flush();
    return status;
}
