#include "utils/large_stack.h"

#include "utils/output_file.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace utils {

namespace {

// The guard below the work's stack: large, so that a frame bigger than a page still
// lands in it and the overflow is recognised as one.
constexpr size_t kGuardBytes = size_t{1} << 20;
constexpr size_t kSmallestStack = size_t{8} << 20;

// Bounds of the stack whose overflow is reported (0 when no work runs), and the message.
std::atomic<uintptr_t> g_stack_low{0};
std::atomic<uintptr_t> g_stack_guard{0};
char g_overflow_message[160];
size_t g_overflow_length = 0;

void on_segv(int sig, siginfo_t* info, void*) {
  uintptr_t low = g_stack_low.load(), guard = g_stack_guard.load();
  auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
  if (low != 0 && addr + guard + 4096 >= low && addr < low + 4096) {
    ssize_t ignored = ::write(STDERR_FILENO, g_overflow_message, g_overflow_length);
    (void)ignored;
    remove_output_temporaries();
    _exit(1);
  }
  // Any other fault is a fault: let it take its default action when the access repeats.
  signal(sig, SIG_DFL);
}

void install_overflow_handler(size_t bytes) {
  std::string text = "! Resource error: stack overflow (the input nests too deeply for a stack of " +
                     std::to_string(bytes >> 20) + " MB)\n";
  g_overflow_length = std::min(text.size(), sizeof g_overflow_message);
  std::memcpy(g_overflow_message, text.data(), g_overflow_length);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_segv;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
}

struct Job {
  const std::function<void()>* f;
  size_t bytes;
  std::exception_ptr thrown;
};

void* trampoline(void* arg) {
  auto* job = static_cast<Job*>(arg);
  // The handler needs a stack of its own when the thread's is exhausted (per thread).
  static char alt[1 << 16];
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = alt;
  ss.ss_size = sizeof alt;
  bool watched = sigaltstack(&ss, nullptr) == 0;
  pthread_attr_t attr;
  if (watched && pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    size_t size = 0, guard = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0 && pthread_attr_getguardsize(&attr, &guard) == 0) {
      install_overflow_handler(job->bytes);
      g_stack_guard.store(guard);
      g_stack_low.store(reinterpret_cast<uintptr_t>(low));
    }
    pthread_attr_destroy(&attr);
  }
  try {
    (*job->f)();
  } catch (...) {
    job->thrown = std::current_exception();
  }
  g_stack_low.store(0);
  if (watched) {
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
  }
  return nullptr;
}

bool start(Job& job, pthread_t& thread) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool ok = pthread_attr_setstacksize(&attr, job.bytes) == 0 && pthread_attr_setguardsize(&attr, kGuardBytes) == 0 &&
            pthread_create(&thread, &attr, trampoline, &job) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

}  // namespace

void run_on_large_stack(const std::function<void()>& f, size_t bytes) {
  Job job{&f, bytes, nullptr};
  pthread_t thread;
  bool started = start(job, thread);
  while (!started && job.bytes / 2 >= kSmallestStack) {
    job.bytes /= 2;
    started = start(job, thread);
  }
  if (!started) {
    f();
    return;
  }
  pthread_join(thread, nullptr);
  if (job.thrown) std::rethrow_exception(job.thrown);
}

}  // namespace utils
