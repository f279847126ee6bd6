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
    free(start);
    return 0;
  }
  return (ThreadHandle)thread;
}

void thread_join(ThreadHandle thread) { pthread_join((pthread_t)thread, nullptr); }

void sleep_ms(int ms) {
  timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

int64_t monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}
