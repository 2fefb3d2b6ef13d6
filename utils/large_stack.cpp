#include "utils/large_stack.h"

#include "utils/output_file.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <pthread.h>
#include <unistd.h>

namespace utils {

namespace {

constexpr size_t kMiB = size_t{1} << 20;
// Unmapped room below the stack: large, so that a frame bigger than a page still lands in
// it and every overflow is recognised as one.
constexpr size_t kGuardBytes = kMiB;
// Below this a thread of its own is not worth it: the calling thread's stack serves.
constexpr size_t kSmallestStack = 8 * kMiB;

// The watched region below the running stack (empty when nothing is watched): a fault in
// it is a stack overflow.
std::atomic<uintptr_t> g_guard_lo{0}, g_guard_hi{0};
char g_overflow_text[200];
size_t g_overflow_length = 0;
int g_overflow_status = 1;
struct sigaction g_previous_segv, g_previous_bus;
// The handler runs on a stack of its own, since the thread's is exhausted.
alignas(16) char g_signal_stack[64 * 1024];

void on_fault(int sig, siginfo_t* info, void*) {
  auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
  if (addr >= g_guard_lo.load() && addr < g_guard_hi.load()) {
    ssize_t ignored = ::write(STDERR_FILENO, g_overflow_text, g_overflow_length);
    (void)ignored;
    remove_output_temporaries();
    _exit(g_overflow_status);
  }
  // Any other fault takes its ordinary course once the instruction runs again; no
  // half-written output file stays behind.
  remove_output_temporaries();
  sigaction(sig, sig == SIGBUS ? &g_previous_bus : &g_previous_segv, nullptr);
}

}  // namespace

bool current_stack(void*& lowest, size_t& bytes) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
  bool ok = pthread_attr_getstack(&attr, &lowest, &bytes) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

namespace {

// Watches the calling thread's stack until the watch goes out of scope.
class OverflowWatch {
 public:
  explicit OverflowWatch(const StackOverflowReport& report) {
    void* lo = nullptr;
    size_t size = 0;
    if (!current_stack(lo, size)) return;
    stack_t ss{};
    ss.ss_sp = g_signal_stack;
    ss.ss_size = sizeof g_signal_stack;
    if (sigaltstack(&ss, nullptr) != 0) return;
    int n = std::snprintf(g_overflow_text, sizeof g_overflow_text, report.format, size / kMiB);
    g_overflow_length = static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof g_overflow_text) - 1));
    g_overflow_status = report.status;
    auto base = reinterpret_cast<uintptr_t>(lo);
    g_guard_lo = base > kGuardBytes ? base - kGuardBytes : 0;
    g_guard_hi = base;
    struct sigaction sa{};
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    watching_ = sigaction(SIGSEGV, &sa, &g_previous_segv) == 0 && sigaction(SIGBUS, &sa, &g_previous_bus) == 0;
  }
  ~OverflowWatch() {
    g_guard_lo = 0;
    g_guard_hi = 0;
    if (!watching_) return;
    sigaction(SIGSEGV, &g_previous_segv, nullptr);
    sigaction(SIGBUS, &g_previous_bus, nullptr);
    stack_t ss{};
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
  }
  OverflowWatch(const OverflowWatch&) = delete;
  OverflowWatch& operator=(const OverflowWatch&) = delete;

 private:
  bool watching_ = false;
};

struct Job {
  const std::function<void()>* f;
  const StackOverflowReport* report;
  std::exception_ptr thrown;
};

void run_watched(Job& job) {
  OverflowWatch watch(*job.report);
  try {
    (*job.f)();
  } catch (...) {
    job.thrown = std::current_exception();
  }
}

void* trampoline(void* arg) {
  run_watched(*static_cast<Job*>(arg));
  return nullptr;
}

bool start(size_t bytes, Job& job, pthread_t& thread) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attr, bytes) == 0 && pthread_attr_setguardsize(&attr, kGuardBytes) == 0 &&
            pthread_create(&thread, &attr, trampoline, &job) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

}  // namespace

void run_on_large_stack(const std::function<void()>& f, size_t bytes, const StackOverflowReport& report) {
  Job job{&f, &report, nullptr};
  pthread_t thread;
  bool started = false;
  for (size_t s = bytes; !started && s >= kSmallestStack; s /= 2) started = start(s, job, thread);
  if (started)
    pthread_join(thread, nullptr);
  else
    run_watched(job);
  if (job.thrown) std::rethrow_exception(job.thrown);
}

}  // namespace utils
