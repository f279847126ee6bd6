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

// A wake-up that one thread waits for and others raise; a raise while nobody waits is kept (once)
// for the next wait.
struct Signal;
// A new signal, not raised; null when none could be made.
Signal* signal_create();
void signal_raise(Signal* signal);
// Waits until the signal is raised or `ms` milliseconds pass, and lowers it.
void signal_wait(Signal* signal, int ms);
// Frees it; nobody may wait on it any more. Null does nothing.
void signal_destroy(Signal* signal);

// Milliseconds from an arbitrary start; never goes back.
int64_t monotonic_ms();
