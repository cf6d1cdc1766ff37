#include "cli/CliMain.h"

// Placeholders until the memory-card commands land.
int RunDrives(const QStringList&, QTextStream&, QTextStream& err) { err << "drives: not available\n"; return kExitFailure; }
int RunExport(const QStringList&, QTextStream&, QTextStream& err) { err << "export: not available\n"; return kExitFailure; }
