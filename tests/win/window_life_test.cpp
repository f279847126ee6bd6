// The window's whole life, twice in one process: made, shown, ended (by the person closing it, by
// another thread clearing `running`, or before its first frame) and torn down, after which neither
// the window nor its class is left. A second life works only when the first left nothing behind:
// the class registered again, the backend set up again, no quit message in the queue.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/thread.h"
#include "server/listener.h"
#include "ui/hand_over_win.h"
#include "ui/window.h"

namespace {

const int WINDOW_WAIT_MS = 30000;  // for the window to show under wine, with room to spare

bool class_registered() {
  WNDCLASSEXW found;
  found.cbSize = sizeof found;
  return GetClassInfoExW(GetModuleHandleW(nullptr), FERRY_WINDOW_CLASS, &found) != 0;
}

enum Ending { CLOSE_BOX, RUNNING_CLEARED };

// Another thread's part: waits until the window shows, notes what it saw, then ends the session.
struct Ender {
  ShareSession* session;
  Ending ending;
  bool saw_window;
  bool saw_class;
  int64_t ended_at_ms;
};

// The window of FerryLink's class that this process made, or null: the end-to-end tests' programs,
// which ctest may run beside this one, have windows of the same class.
HWND own_window() {
  for (HWND w = FindWindowExW(nullptr, nullptr, FERRY_WINDOW_CLASS, nullptr); w;
       w = FindWindowExW(nullptr, w, FERRY_WINDOW_CLASS, nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId()) return w;
  }
  return nullptr;
}

unsigned end_when_shown(void* arg) {
  Ender* e = (Ender*)arg;
  HWND window = nullptr;
  for (int waited = 0; !window && waited < WINDOW_WAIT_MS; waited += 10) {
    window = own_window();
    if (!window || !IsWindowVisible(window)) {
      window = nullptr;
      sleep_ms(10);
    }
  }
  e->saw_window = window != nullptr;
  e->saw_class = class_registered();
  sleep_ms(300);  // past the first frames: the window has settled into its wait
  e->ended_at_ms = monotonic_ms();
  if (e->ending == CLOSE_BOX && window)
    PostMessageW(window, WM_CLOSE, 0, 0);
  else
    e->session->running.store(0);
  return 0;
}

class WindowLifeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_clear(&session);
    ASSERT_EQ(session_alloc_files(&session), 0);
  }
  void TearDown() override { session_free_files(&session); }

  // One life ended by `ending` from another thread; the milliseconds from the ending to run_window's return.
  int64_t live(Ending ending, const char* url) {
    session.running.store(1);
    Ender ender = {&session, ending, false, false, 0};
    ThreadHandle thread = thread_start(end_when_shown, &ender);
    EXPECT_NE(thread, (ThreadHandle)0);
    run_window(&session, url, 0);
    const int64_t returned = monotonic_ms();
    thread_join(thread);
    EXPECT_TRUE(ender.saw_window) << "no window (wine needs an X display: DISPLAY)";
    EXPECT_TRUE(ender.saw_class);
    expect_nothing_left();
    return returned - ender.ended_at_ms;
  }
  void expect_nothing_left() {
    EXPECT_EQ(session.running.load(), 0);
    EXPECT_EQ(own_window(), nullptr) << "the window is destroyed";
    EXPECT_FALSE(class_registered()) << "the class is unregistered";
    MSG left;
    EXPECT_FALSE(PeekMessageW(&left, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "no quit message for the next window";
  }

  ShareSession session;
};

}  // namespace

TEST_F(WindowLifeTest, ClosedByThePersonTwiceEachLifeLeavesNoWindowNoClassAndNoQuitMessage) {
  for (int life = 0; life < 2; life++) {
    SCOPED_TRACE("life " + std::to_string(life + 1));
    live(CLOSE_BOX, "");
  }
}

TEST_F(WindowLifeTest, TheServingScreenAtRestStillNoticesASessionEndedByTheServerThread) {
  // The serving screen with nothing moving sleeps on its messages; the server thread's "/shutdown"
  // clears `running` without one, and a glance at the session must find it.
  session.serving = 1;
  for (int life = 0; life < 2; life++) {
    SCOPED_TRACE("life " + std::to_string(life + 1));
    const int64_t took = live(RUNNING_CLEARED, "http://127.0.0.1:9877");
    // A glance (SERVING_GLANCE_MS) and the network watch's stop (up to a second), ten times over.
    EXPECT_LT(took, 10 * (SERVING_GLANCE_MS + 1000));
  }
}

TEST_F(WindowLifeTest, ASessionOverBeforeTheFirstFrameOpensAndClosesTheWindowCleanly) {
  for (int life = 0; life < 2; life++) {
    SCOPED_TRACE("life " + std::to_string(life + 1));
    session.running.store(0);
    run_window(&session, "", NO_FREE_PORT);
    expect_nothing_left();
  }
}
