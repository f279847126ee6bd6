// The window's taskbar button as a progress bar of what the server is sending (Windows only).
// Main thread only: the thread that owns the window.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "core/transfers.h"

struct ITaskbarList3;

enum TaskbarShown { TASKBAR_UNKNOWN, TASKBAR_NOTHING, TASKBAR_PROGRESS };

struct TaskbarProgress {
  ITaskbarList3* list;  // null when the shell offers none: then nothing is shown
  HWND window;
  bool com_started;    // CoInitializeEx succeeded: taskbar_progress_close balances it
  TaskbarShown shown;  // what the button was last set to show
  int64_t sent;        // the value last set while it shows progress
  int64_t total;
};

// Starts COM on this thread (apartment-threaded) and takes the taskbar's list for `window`. When
// that fails the record stays usable and shows nothing.
void taskbar_progress_open(TaskbarProgress* progress, HWND window);
// Shows `s` on the button: a normal progress bar of sent / total while downloads run, no bar
// otherwise. Calls the shell only when that changes; a call that fails is tried again next time.
void taskbar_progress_show(TaskbarProgress* progress, const TransferSummary* s);
// Releases the list and ends COM on this thread if open started it. The record then shows nothing.
void taskbar_progress_close(TaskbarProgress* progress);
