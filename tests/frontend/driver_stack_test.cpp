// The stack kavlo runs on: sized for the input within bounds, and an overflow of it ends
// the process with a message and status 2 instead of a signal.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

#include "frontend/RunStack.h"

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// Recursion that needs about n * 300 bytes of stack.
int deep(int n) {
  volatile char pad[256];
  pad[0] = static_cast<char>(n);
  return n == 0 ? 0 : deep(n - 1) + pad[0];
}

TEST(RunStack, SizedForTheInputWithinBounds) {
  struct rlimit as;
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "the address space is bounded";
  EXPECT_EQ(frontend::stack_for_input(0), 256 * kMiB);
  EXPECT_EQ(frontend::stack_for_input(512 * 1024), 1024 * kMiB);
  EXPECT_EQ(frontend::stack_for_input(size_t(100) << 20), 4096 * kMiB);
}

TEST(RunStack, RunsTheBodyAndReturnsItsStatus) {
  // About 30 MB: more than the main thread has.
  EXPECT_EQ(frontend::run_on_stack(64 * kMiB, [] { return deep(100000) * 0 + 7; }), 7);
}

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "the address sanitizer handles faults itself"
#else
#define SKIP_UNDER_ASAN() (void)0
#endif

TEST(RunStackDeathTest, OverflowEndsWithAMessageAndStatus2) {
  SKIP_UNDER_ASAN();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(frontend::run_on_stack(16 * kMiB, [] { return deep(1 << 28); }), ::testing::ExitedWithCode(2),
              "^Fatal error: exception Stack_overflow \\(the input nests deeper than a stack of 16 MB allows\\)\n$");
}

TEST(RunStackDeathTest, OtherFaultsStaySignals) {
  SKIP_UNDER_ASAN();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(frontend::run_on_stack(16 * kMiB,
                                     [] {
                                       volatile int* p = nullptr;
                                       return *p;
                                     }),
              ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
