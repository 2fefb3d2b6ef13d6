#pragma once
// Running a program's work on a stack large enough for deep input.
//
// Parsers, the term layer, the constraint store and the printers walk their input
// recursively, so deeply nested input needs a deep stack. run_on_large_stack runs the work
// on one other thread with a large stack while the caller waits, so the logic stays
// single-threaded. When the system refuses so large a stack (a limit on address space),
// the size is halved until a thread can be made; only when none can, the work runs on the
// calling thread.
//
// Should the work still exhaust its stack, the process does not die of SIGSEGV: it prints
// the overflow report on standard error, removes the temporaries of open output files and
// exits with the report's status. Other faults stay signals.

#include <cstddef>
#include <functional>

namespace utils {

inline constexpr size_t kLargeStackBytes = size_t{1} << 30;  // address space; pages are touched on use

// What an exhausted stack prints and the status it exits with. `format` holds one %zu,
// the stack's size in MB.
struct StackOverflowReport {
  const char* format;
  int status;
};

inline constexpr StackOverflowReport kResourceErrorReport{
    "! Resource error: stack overflow (the input nests too deeply for a stack of %zu MB)\n", 1};

// The calling thread's stack: its lowest address and its size; false when the system does
// not tell.
bool current_stack(void*& lowest, size_t& bytes);

// Runs f on a thread with a stack of `bytes` (or less, see above), waits for it and
// rethrows whatever f threw.
void run_on_large_stack(const std::function<void()>& f, size_t bytes = kLargeStackBytes,
                        const StackOverflowReport& report = kResourceErrorReport);

}  // namespace utils
