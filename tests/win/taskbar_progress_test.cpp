// The taskbar button's progress bar through the shell's ITaskbarList3. Under wine the list is
// there and takes every call, so each state change below is a call that has to succeed.
#include <gtest/gtest.h>

#include "ui/taskbar_progress.h"

namespace {

TransferSummary summary(int32_t active, int64_t sent, int64_t total, int32_t completed) {
  return TransferSummary{active, active == 1 ? 0 : -1, sent, total, completed, 1000000, 0, 0, 0, 0, 0};
}

// A hidden window, as the button's owner: nothing on the display changes.
HWND make_window() {
  return CreateWindowExW(0, L"STATIC", L"taskbar progress test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

TEST(TaskbarProgress, FollowsTheDownloadsThroughRunningDoneAndNothing) {
  HWND window = make_window();
  ASSERT_NE(window, nullptr) << "no window (wine needs an X display: DISPLAY)";
  TaskbarProgress progress;
  taskbar_progress_open(&progress, window);
  ASSERT_TRUE(progress.com_started);
  ASSERT_NE(progress.list, nullptr) << "the shell gave no ITaskbarList3: none of the calls would be made";

  struct Step {
    TransferSummary summary;
    TaskbarShown shown;
    int64_t sent, total;  // the value on the bar while it shows progress
  } steps[] = {
      {summary(0, 0, 0, 0), TASKBAR_NOTHING, 0, 0},  // a fresh session: no bar
      {summary(1, 45, 100, 0), TASKBAR_PROGRESS, 45, 100},
      {summary(1, 45, 100, 0), TASKBAR_PROGRESS, 45, 100},  // unchanged
      {summary(2, 145, 300, 0), TASKBAR_PROGRESS, 145, 300},
      {summary(1, 0, 0, 1), TASKBAR_PROGRESS, 1, 1},  // an empty file: a full bar, not 0 of 0
      {summary(0, 0, 0, 3), TASKBAR_NOTHING, 0, 0},   // all done
      {summary(0, 0, 0, 3), TASKBAR_NOTHING, 0, 0},
      {summary(1, 0, 5000000000LL, 3), TASKBAR_PROGRESS, 0, 5000000000LL},  // past 32 bits
      {summary(0, 0, 0, 0), TASKBAR_NOTHING, 0, 0},
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(n++);
    taskbar_progress_show(&progress, &step.summary);
    EXPECT_EQ(progress.shown, step.shown);
    if (step.shown != TASKBAR_PROGRESS) continue;
    EXPECT_EQ(progress.sent, step.sent);
    EXPECT_EQ(progress.total, step.total);
  }

  taskbar_progress_close(&progress);
  EXPECT_EQ(progress.list, nullptr);
  EXPECT_FALSE(progress.com_started);
  // Balanced: this thread has left the single-threaded apartment, so it may join the other kind.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
  DestroyWindow(window);
}

// Where the shell offers no list, open leaves a record that shows nothing and fails nothing.
TEST(TaskbarProgress, WithoutTheShellsListNothingIsShown) {
  TaskbarProgress progress = {nullptr, nullptr, false, TASKBAR_UNKNOWN, 0, 0};
  const TransferSummary states[] = {summary(1, 5, 10, 0), summary(0, 0, 0, 1), summary(0, 0, 0, 0)};
  for (const TransferSummary& s : states) {
    taskbar_progress_show(&progress, &s);
    EXPECT_EQ(progress.shown, TASKBAR_UNKNOWN);
  }
  taskbar_progress_close(&progress);
  EXPECT_EQ(progress.list, nullptr);
}
