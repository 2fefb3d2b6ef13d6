#pragma once
// Running the conversion on a stack large enough for deep terms.
//
// The term layer, the constraint store and the printer walk terms recursively. The loader
// refuses terms deeper than kMaxTermDepth (rule_base.h); this module makes sure that such a
// term fits on the stack in every build, sanitizer builds included, whose frames are
// several times larger. The work runs on one other thread while the caller waits, so the
// logic stays single-threaded.

#include <cstddef>
#include <functional>

namespace converter {

inline constexpr size_t kLargeStackBytes = size_t{1} << 30;  // address space; pages are touched on use

// Runs f on a thread with a stack of `bytes`, waits for it and rethrows whatever f threw.
// When no such thread can be made, runs f on the calling thread.
void run_on_large_stack(const std::function<void()>& f, size_t bytes = kLargeStackBytes);

}  // namespace converter
