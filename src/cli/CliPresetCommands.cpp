#include "cli/CliMain.h"

// Placeholders until the preset commands land.
int RunShow(const QStringList&, QTextStream&, QTextStream& err) { err << "show: not available\n"; return kExitFailure; }
int RunNew(const QStringList&, QTextStream&, QTextStream& err) { err << "new: not available\n"; return kExitFailure; }
int RunSet(const QStringList&, QTextStream&, QTextStream& err) { err << "set: not available\n"; return kExitFailure; }
int RunCheck(const QStringList&, QTextStream&, QTextStream& err) { err << "check: not available\n"; return kExitFailure; }
