/*
 * Keeps one process-wide hook in a function-local static; Reach calls it only while one is
 * installed.
 */
#include "base/StepHook.h"

#include <utility>

namespace StepHook {

namespace {

Hook& Installed() {
    static Hook hook;
    return hook;
}

}  // namespace

void SetForTesting(Hook hook) {
    Installed() = std::move(hook);
}

void Reach(const char* step) {
    if (Installed()) Installed()(step);
}

}  // namespace StepHook
