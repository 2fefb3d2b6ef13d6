#pragma once
// The stack kavlo's work runs on. Clang's parser, the lowering and the passes recurse
// along the syntax tree, so nesting depth costs stack: deeply nested statements and long
// operator chains need far more than a process gets by default. The work runs on a thread
// whose stack is sized for the input (reserved, and committed only as it is used); when
// the system refuses that size, a smaller one is tried. Should the input nest deeper
// than the stack allows, the run ends with "Fatal error: exception Stack_overflow" naming
// the stack's size on standard error and exit status 2, not with a signal.

#include <cstddef>
#include <functional>

namespace frontend {

// The stack to reserve for an input of that many bytes: room for the deepest nesting such
// an input can hold, within fixed bounds.
size_t stack_for_input(size_t input_bytes);

// Runs body on a thread with a stack of `stack_bytes` (or the largest smaller size the
// system grants; on the calling thread when it grants none) and returns its result.
int run_on_stack(size_t stack_bytes, const std::function<int()>& body);

}  // namespace frontend
