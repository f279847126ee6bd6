#include "platform/thread.h"

#include <windows.h>
#include <process.h>

ThreadHandle thread_start(ThreadMain fn, void* arg) {
  return (ThreadHandle)_beginthreadex(nullptr, 0, fn, arg, 0, nullptr);
}

void thread_join(ThreadHandle thread) {
  WaitForSingleObject((HANDLE)thread, INFINITE);
  CloseHandle((HANDLE)thread);
}

void sleep_ms(int ms) { Sleep((DWORD)ms); }

int64_t monotonic_ms() { return (int64_t)GetTickCount64(); }

// An auto-reset event: a raise with nobody waiting stays set for the next wait, which lowers it.
Signal* signal_create() { return (Signal*)CreateEventW(nullptr, FALSE, FALSE, nullptr); }

void signal_raise(Signal* signal) { SetEvent((HANDLE)signal); }

void signal_wait(Signal* signal, int ms) { WaitForSingleObject((HANDLE)signal, (DWORD)ms); }

void signal_destroy(Signal* signal) {
  if (signal) CloseHandle((HANDLE)signal);
}
