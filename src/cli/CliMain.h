#pragma once

#include <QIODevice>
#include <QStringList>
#include <QTextStream>

#include "base/Outcome.h"
#include "card/LinuxDriveQueries.h"

// Exit statuses of captoria-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// What captoria-cli reads of the machine besides its arguments: the program reads the machine's own
// tables, tests hand in fixture ones.
struct CliContext {
    LinuxDriveQueries::Sources driveSources;
    // What "new --from-json -" reads; the program's standard input when null.
    QIODevice* standardInput = nullptr;
    // Whether a person watches standard error (a terminal): apply then shows its progress there.
    bool standardErrorIsTerminal = false;
};

// Runs captoria-cli with `args` (without the program name); output to `out`, messages to `err`.
int RunCli(const QStringList& args, QTextStream& out, QTextStream& err, const CliContext& context = CliContext());

// Command groups, each in its own file. `args` starts after the command word.
int RunShow(const QStringList& args, QTextStream& out, QTextStream& err);
int RunNew(const QStringList& args, QTextStream& out, QTextStream& err, const CliContext& context);
int RunSet(const QStringList& args, QTextStream& out, QTextStream& err);
int RunCheck(const QStringList& args, QTextStream& out, QTextStream& err);
int RunCart(const QStringList& args, QTextStream& out, QTextStream& err);
int RunDrives(const QStringList& args, QTextStream& out, QTextStream& err, const CliContext& context);
int RunExport(const QStringList& args, QTextStream& out, QTextStream& err, const CliContext& context);
int RunApply(const QStringList& args, QTextStream& out, QTextStream& err, const CliContext& context);

// A file name as one field of a line: a tab, a line break or another control character in it
// would pass for a field or a line of its own, so they are written as C escapes (\t, \n, \xNN for
// the other control characters) and a backslash as \\.
QString LineField(const QString& name);

// Prints the message of a failed `outcome` to `err`, followed by the system's cause where it gave
// one, on one line; returns kExitFailure.
int PrintFailure(QTextStream& err, const Outcome& outcome);

// The usage text of all commands.
QString CliUsage();
