/*
 * Runs a function on a pthread with a chosen stack size and waits for it; the Job on the caller's
 * stack carries the function in and any escaping exception back out for rethrow.
 */
#include "converter/large_stack.h"

#include <exception>
#include <pthread.h>

namespace converter {

namespace {

struct Job {
  const std::function<void()>* f;
  std::exception_ptr thrown;
};

void* trampoline(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    (*job->f)();
  } catch (...) {
    job->thrown = std::current_exception();
  }
  return nullptr;
}

}  // namespace

void run_on_large_stack(const std::function<void()>& f, size_t bytes) {
  Job job{&f, nullptr};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attr, bytes) == 0 && pthread_create(&thread, &attr, trampoline, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  // Any setup failure falls back to running f on this thread.
  if (!started) {
    f();
    return;
  }
  pthread_join(thread, nullptr);
  if (job.thrown) std::rethrow_exception(job.thrown);
}

}  // namespace converter
