/*
 * Holds one replaceable handler in a function-local static; MarkModified runs it only when one is
 * set.
 */
#include "app/MarkModified.h"

namespace {
std::function<void()>& Handler() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

void MarkModified() {
    if (Handler()) Handler()();
}

void SetMarkModifiedHandler(std::function<void()> handler) { Handler() = std::move(handler); }
