#pragma once
// Running a program's work on a stack large enough for deep input.
//
// The term layer, the constraint store and the printer walk terms recursively, so deeply
// nested input needs a deep stack. run_on_large_stack runs the work on one other thread
// with a large stack while the caller waits, so the logic stays single-threaded. When the
// system refuses so large a stack (a limit on address space), the size is halved until a
// thread can be made; only when none can, the work runs on the calling thread.
//
// Should the work still exhaust its stack, the process does not die of SIGSEGV: it
// prints "! Resource error: stack overflow ..." on standard error, removes the temporaries
// of open output files and exits with status 1.

#include <cstddef>
#include <functional>

namespace utils {

inline constexpr size_t kLargeStackBytes = size_t{1} << 30;  // address space; pages are touched on use

// Runs f on a thread with a stack of `bytes` (or less, see above), waits for it and
// rethrows whatever f threw.
void run_on_large_stack(const std::function<void()>& f, size_t bytes = kLargeStackBytes);

}  // namespace utils
