#include "frontend/RunStack.h"

#include "utils/output_file.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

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
// Below this a thread of its own is not worth it: the calling thread's stack serves.
constexpr size_t kSmallestStack = 8 * kMiB;
// Unmapped room below the stack: a frame cannot jump over it, so every overflow faults
// inside it.
constexpr size_t kGuard = kMiB;

// The watched region below the running stack: a fault there is a stack overflow.
std::atomic<uintptr_t> guard_lo{0}, guard_hi{0};
char overflow_text[200];
int overflow_len = 0;
struct sigaction previous_segv;
// The handler runs on a stack of its own, since the thread's is exhausted.
alignas(16) char signal_stack[64 * 1024];

void on_segv(int, siginfo_t* info, void*) {
  // No half-written output file stays behind, whatever the fault.
  utils::remove_output_temporaries();
  auto a = reinterpret_cast<uintptr_t>(info->si_addr);
  if (a >= guard_lo.load() && a < guard_hi.load()) {
    ssize_t w = write(STDERR_FILENO, overflow_text, static_cast<size_t>(overflow_len));
    (void)w;
    _exit(2);
  }
  // Any other fault takes its ordinary course once the instruction runs again.
  sigaction(SIGSEGV, &previous_segv, nullptr);
}

// Watches the calling thread's stack until the guard goes out of scope.
class OverflowWatch {
 public:
  OverflowWatch() {
    pthread_attr_t attr;
    void* lo = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    bool ok = pthread_attr_getstack(&attr, &lo, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) return;
    stack_t ss{};
    ss.ss_sp = signal_stack;
    ss.ss_size = sizeof signal_stack;
    if (sigaltstack(&ss, nullptr) != 0) return;
    overflow_len = std::snprintf(overflow_text, sizeof overflow_text,
                                 "Fatal error: exception Stack_overflow (the input nests deeper than a stack of %zu MB "
                                 "allows)\n",
                                 size / kMiB);
    overflow_len = std::clamp(overflow_len, 0, static_cast<int>(sizeof overflow_text) - 1);
    auto base = reinterpret_cast<uintptr_t>(lo);
    guard_lo = base > kGuard ? base - kGuard : 0;
    guard_hi = base;
    struct sigaction sa{};
    sa.sa_sigaction = on_segv;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    watching_ = sigaction(SIGSEGV, &sa, &previous_segv) == 0;
  }
  ~OverflowWatch() {
    if (!watching_) return;
    guard_lo = 0;
    guard_hi = 0;
    sigaction(SIGSEGV, &previous_segv, nullptr);
    stack_t ss{};
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
  }
  OverflowWatch(const OverflowWatch&) = delete;
  OverflowWatch& operator=(const OverflowWatch&) = delete;

 private:
  bool watching_ = false;
};

int run_watched(const std::function<int()>& body) {
  OverflowWatch watch;
  return body();
}

struct Job {
  const std::function<int()>* body;
  int status;
};

void* job_entry(void* p) {
  auto* job = static_cast<Job*>(p);
  job->status = run_watched(*job->body);
  return nullptr;
}

bool start_thread(size_t stack_bytes, Job& job, pthread_t& th) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0 && pthread_attr_setguardsize(&attr, kGuard) == 0 &&
            pthread_create(&th, &attr, job_entry, &job) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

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
  Job job{&body, 0};
  pthread_t th;
  for (size_t s = stack_bytes; s >= kSmallestStack; s /= 2) {
    if (start_thread(s, job, th)) {
      pthread_join(th, nullptr);
      return job.status;
    }
  }
  return run_watched(body);
}

}  // namespace frontend
