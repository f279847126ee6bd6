// One joinable thread and a sleep.
#pragma once
#include <stdint.h>

typedef uintptr_t ThreadHandle;  // 0 means none
typedef unsigned (*ThreadMain)(void* arg);

// Starts fn(arg) at once. The handle, or 0 when the thread could not be started.
ThreadHandle thread_start(ThreadMain fn, void* arg);
// Waits for the thread to end and releases its handle.
void thread_join(ThreadHandle thread);
void sleep_ms(int ms);

// Milliseconds from an arbitrary start; never goes back.
int64_t monotonic_ms();
