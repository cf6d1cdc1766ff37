#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "cli/CliMain.h"

// Runs captoria-cli in-process and keeps what it printed, so tests read output and status together.
struct CliResult {
    int status;
    QString out;
    QString err;
};

// `context` stands in for the machine's tables; by default the command reads the machine's own.
inline CliResult Run(const QStringList& args, const CliContext& context = CliContext()) {
    CliResult result;
    {
        QTextStream out(&result.out);
        QTextStream err(&result.err);
        result.status = RunCli(args, out, err, context);
    }
    return result;
}
