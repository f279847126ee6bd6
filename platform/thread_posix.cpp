/*
 * Builds threads, sleeping and a wake-up signal on pthreads and the monotonic clock. A new thread
 * receives its function and argument in a heap block that it frees itself. A signal is a flag
 * under a mutex: raising sets it and waiting clears it, so several raises before a wait count as
 * one.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <stdlib.h>
#include <time.h>

namespace {
struct Start {
  ThreadMain fn;
  void* arg;
};

void* trampoline(void* p) {
  // Copied out so that the block is freed before fn runs, however long that takes.
  Start start = *(Start*)p;
  free(p);
  start.fn(start.arg);
  return nullptr;
}
}  // namespace

ThreadHandle thread_start(ThreadMain fn, void* arg) {
  Start* start = (Start*)malloc(sizeof(Start));
  if (!start) return 0;
  start->fn = fn;
  start->arg = arg;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, trampoline, start) != 0) {
    // No thread took ownership of the block, so it is freed here.
    free(start);
    return 0;
  }
  return (ThreadHandle)thread;
}

void thread_join(ThreadHandle thread) { pthread_join((pthread_t)thread, nullptr); }

void sleep_ms(int ms) {
  timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
  // An interrupted nanosleep writes the remaining time back into ts, and the loop sleeps that. ms
  // must not be negative.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

int64_t monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

struct Signal {
  pthread_mutex_t lock;
  pthread_cond_t raised_cond;
  bool raised;
};

Signal* signal_create() {
  Signal* signal = (Signal*)malloc(sizeof(Signal));
  if (!signal) return nullptr;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);  // a wait is not stretched by a clock change
  pthread_mutex_init(&signal->lock, nullptr);
  pthread_cond_init(&signal->raised_cond, &attr);
  pthread_condattr_destroy(&attr);
  signal->raised = false;
  return signal;
}

void signal_raise(Signal* signal) {
  pthread_mutex_lock(&signal->lock);
  signal->raised = true;
  pthread_cond_signal(&signal->raised_cond);
  pthread_mutex_unlock(&signal->lock);
}

void signal_wait(Signal* signal, int ms) {
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += (long)(ms % 1000) * 1000000L;
  // Carries into the seconds, as tv_nsec must stay below one second: 0.3 s plus 900 ms becomes one
  // second more and 0.2 s.
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec++;
    until.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&signal->lock);
  // The flag is tested again after a spurious wake-up; the fixed deadline keeps repeats from
  // lengthening the wait.
  while (!signal->raised)
    if (pthread_cond_timedwait(&signal->raised_cond, &signal->lock, &until) != 0) break;
  signal->raised = false;
  pthread_mutex_unlock(&signal->lock);
}

void signal_destroy(Signal* signal) {
  if (!signal) return;
  pthread_cond_destroy(&signal->raised_cond);
  pthread_mutex_destroy(&signal->lock);
  free(signal);
}
