#include "cli/CliMain.h"

// Placeholder until the cart commands land.
int RunCart(const QStringList&, QTextStream&, QTextStream& err) { err << "cart: not available\n"; return kExitFailure; }
