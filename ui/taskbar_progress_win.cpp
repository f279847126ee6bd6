/*
 * Mirrors transfer summaries onto the window's taskbar button through ITaskbarList3. Open acquires
 * the list, show compares each summary with what the record says was last set, and close gives
 * back what open acquired.
 */
#include "ui/taskbar_progress.h"

#include <objbase.h>
#include <shobjidl.h>

void taskbar_progress_open(TaskbarProgress* progress, HWND window) {
  *progress = TaskbarProgress{nullptr, window, false, TASKBAR_UNKNOWN, 0, 0};
  // S_FALSE (already started on this thread) counts too: each success needs its CoUninitialize.
  progress->com_started = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (!progress->com_started) return;
  ITaskbarList3* list = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, (void**)&list)) ||
      !list)
    return;
  // HrInit must succeed before the list's other methods are used; on failure COM stays started
  // until close.
  if (FAILED(list->HrInit())) {
    list->Release();
    return;
  }
  progress->list = list;
}

void taskbar_progress_show(TaskbarProgress* progress, const TransferSummary* s) {
  ITaskbarList3* list = progress->list;
  if (!list) return;
  if (s->active <= 0) {
    if (progress->shown == TASKBAR_NOTHING) return;
    const bool done = SUCCEEDED(list->SetProgressState(progress->window, TBPF_NOPROGRESS));
    // UNKNOWN passes both state checks, so the next call sets the state again.
    progress->shown = done ? TASKBAR_NOTHING : TASKBAR_UNKNOWN;
    return;
  }
  if (progress->shown != TASKBAR_PROGRESS) {
    if (FAILED(list->SetProgressState(progress->window, TBPF_NORMAL))) {
      progress->shown = TASKBAR_UNKNOWN;
      return;
    }
    progress->shown = TASKBAR_PROGRESS;
    // The total below is at least 1, so -1 cannot match and the value goes out even if unchanged.
    progress->sent = progress->total = -1;  // a fresh bar needs its value
  }
  // Empty files have nothing to count: their bar is full.
  const int64_t total = s->total > 0 ? s->total : 1;
  const int64_t sent = s->total > 0 ? s->sent : 1;
  if (sent == progress->sent && total == progress->total) return;
  if (SUCCEEDED(list->SetProgressValue(progress->window, (ULONGLONG)sent, (ULONGLONG)total))) {
    progress->sent = sent;
    progress->total = total;
  }
}

void taskbar_progress_close(TaskbarProgress* progress) {
  // Release comes before CoUninitialize, which may unload the code behind the interface.
  if (progress->list) progress->list->Release();
  if (progress->com_started) CoUninitialize();
  *progress = TaskbarProgress{nullptr, progress->window, false, TASKBAR_UNKNOWN, 0, 0};
}
