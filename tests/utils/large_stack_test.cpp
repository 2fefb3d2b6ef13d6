// Running work on a large stack: the work runs and its exceptions come back; a refused
// stack size is halved instead of giving up; an exhausted stack ends the process with a
// report and status 1, not with SIGSEGV.

#include "utils/large_stack.h"

#include "term/error.h"
#include "term/term.h"
#include "utils/halt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/resource.h>

namespace {

// Recursion that the compiler cannot turn into a loop: every frame keeps a buffer alive.
int down(int n) {
  volatile char frame[64];
  frame[0] = static_cast<char>(n);
  if (n == 0) return 0;
  int r = 1 + down(n - 1);
  return r + (frame[0] == 0 ? 1 : 0) * 0;
}

TEST(LargeStack, RunsTheWorkAndRethrowsWhatItThrows) {
  int depth = 0;
  utils::run_on_large_stack([&] { depth = down(200000); });
  EXPECT_EQ(depth, 200000);
  EXPECT_THROW(utils::run_on_large_stack([] { term::throw_term(term::Term::atom("oops")); }), term::Error);
  EXPECT_THROW(utils::run_on_large_stack([] { throw utils::Halt(3); }), utils::Halt);
}

// With 600 MB of address space a 1 GB stack cannot be had; half of it can, and deep
// work still runs.
[[noreturn]] void deep_work_under_an_address_space_limit() {
  struct rlimit lim;
  lim.rlim_cur = lim.rlim_max = size_t{600} << 20;
  setrlimit(RLIMIT_AS, &lim);
  int depth = 0;
  utils::run_on_large_stack([&] { depth = down(500000); });
  std::exit(depth == 500000 ? 0 : 3);
}

TEST(LargeStackDeathTest, AnAddressSpaceLimitGivesASmallerStackNotNone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit leaves";
#endif
  EXPECT_EXIT(deep_work_under_an_address_space_limit(), testing::ExitedWithCode(0), "");
}

TEST(LargeStackDeathTest, ExhaustedStackIsAReportedResourceError) {
  EXPECT_EXIT(utils::run_on_large_stack([] { down(1 << 30); }, size_t{16} << 20), testing::ExitedWithCode(1),
              "! Resource error: stack overflow \\(the input nests too deeply for a stack of 16 MB\\)");
}

}  // namespace
