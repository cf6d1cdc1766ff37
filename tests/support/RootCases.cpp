#include "support/RootCases.h"

#include <unistd.h>

#include <QtGlobal>

namespace {

bool skipped = false;

}  // namespace

const char* RootCases::WhyNotHere() {
    // The test's main entry leaves its root cases to the entry of their own.
    if (qgetenv("CAPTORIA_ROOT_CASES") == "apart") return "runs in the test's _root entry (needs root)";
    if (::geteuid() == 0) return nullptr;
    NoteSkipped();
    return "needs root";
}

void RootCases::NoteSkipped() {
    skipped = true;
}

int RootCases::ExitStatus(int result) {
    return result == 0 && skipped ? kSkipCode : result;
}
