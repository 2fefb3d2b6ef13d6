#include "frontend/RunStack.h"

#include "utils/large_stack.h"

#include <sys/resource.h>

#include <algorithm>

namespace frontend {

namespace {

constexpr size_t kMiB = size_t(1) << 20;
// A level of nesting costs about 1.5 KB of stack in a chain of operators or of
// if-statements and 2.5 KB in nested blocks (parser, lowering and passes together), and
// takes at least two bytes of C text ("+1", "{}"; "if(x)" takes five). Parentheses cost
// Clang's parser far more; the parser's bound on them follows the stack (Frontc).
constexpr size_t kStackPerInputByte = 2048;
constexpr size_t kMinStack = 256 * kMiB;
constexpr size_t kMaxStack = 4096 * kMiB;

}  // namespace

size_t stack_for_input(size_t input_bytes) {
  size_t want = input_bytes > kMaxStack / kStackPerInputByte ? kMaxStack : input_bytes * kStackPerInputByte;
  want = std::clamp(want, kMinStack, kMaxStack);
  // Under a bound on the address space (ulimit -v) the stack takes at most a quarter of
  // it, which leaves the rest to the program's data.
  struct rlimit as;
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) want = std::min<size_t>(want, as.rlim_cur / 4);
  return want;
}

int run_on_stack(size_t stack_bytes, const std::function<int()>& body) {
  static constexpr utils::StackOverflowReport report{
      "Fatal error: exception Stack_overflow (the input nests deeper than a stack of %zu MB allows)\n", 2};
  int status = 0;
  utils::run_on_large_stack([&] { status = body(); }, stack_bytes, report);
  return status;
}

}  // namespace frontend
