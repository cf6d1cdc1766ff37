#pragma once

#include <functional>

// Named steps inside the writing code (a file written but not yet renamed into place, a cart slot
// staged but not yet swapped in, a card's files flushed) where a test stops or kills the process,
// or changes the world under it, to see what such an interruption leaves. The shipped programs
// never set a hook; a step without one costs a test of an empty function.
namespace StepHook {

using Hook = std::function<void(const char* step)>;

// Installs `hook` for the whole process; an empty hook removes it. Tests and their helper programs
// only.
void SetForTesting(Hook hook);

// Called by the writing code at each named step.
void Reach(const char* step);

}  // namespace StepHook
