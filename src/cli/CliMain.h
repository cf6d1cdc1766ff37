#pragma once

#include <QStringList>
#include <QTextStream>

// Exit statuses of captoria-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs captoria-cli with `args` (without the program name); output to `out`, messages to `err`.
int RunCli(const QStringList& args, QTextStream& out, QTextStream& err);

// Command groups, each in its own file. `args` starts after the command word.
int RunShow(const QStringList& args, QTextStream& out, QTextStream& err);
int RunNew(const QStringList& args, QTextStream& out, QTextStream& err);
int RunSet(const QStringList& args, QTextStream& out, QTextStream& err);
int RunCheck(const QStringList& args, QTextStream& out, QTextStream& err);
int RunCart(const QStringList& args, QTextStream& out, QTextStream& err);
int RunDrives(const QStringList& args, QTextStream& out, QTextStream& err);
int RunExport(const QStringList& args, QTextStream& out, QTextStream& err);

// The usage text of all commands.
QString CliUsage();
