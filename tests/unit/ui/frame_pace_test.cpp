// When the window builds frames and how long it sleeps in between: at FRAME_MS's pace only while
// something moves, else until the screen's next timed change, which must be exactly when the
// screen changes by itself.
#include <string>
#include <vector>

#include "core/message_shelf.h"
#include "tests/unit/ui/screen_fixture.h"
#include "ui/frame_pace.h"

namespace {
using Strings = std::vector<std::string>;

const int SETTLED = SETTLE_FRAMES;
const int64_t NOW = 100000;
}  // namespace

TEST(FramePace, TheWaitIsAFrameOnlyWhileSomethingMovesElseUntilTheNextChangeAndAGlanceWhileServing) {
  struct Case {
    const char* name;
    FramePace pace;
    int64_t wait;
  };
  const Case cases[] = {
      {"input a frame ago", {0, false, false, -1}, FRAME_MS},
      {"still settling", {SETTLED - 1, false, true, NOW + 5000}, FRAME_MS},
      {"a transfer runs", {SETTLED, true, true, -1}, TRANSFER_FRAME_MS},
      {"idle screen at rest", {SETTLED, false, false, -1}, WAIT_FOR_MESSAGES},
      {"idle screen, a change due", {SETTLED, false, false, NOW + 1234}, 1234},
      {"serving at rest", {SETTLED, false, true, -1}, SERVING_GLANCE_MS},
      {"serving, the hint in 45 s", {SETTLED, false, true, NOW + 45000}, SERVING_GLANCE_MS},
      {"serving, a change sooner than a glance", {SETTLED, false, true, NOW + 30}, 30},
      {"a change already due", {SETTLED, false, false, NOW - 5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frame_wait_ms(&c.pace, NOW), c.wait);
  }
}

TEST(FramePace, AWakeBuildsAFrameOnlyForInputNewsMotionOrAChangeDue) {
  struct Case {
    const char* name;
    FramePace pace;
    bool input;
    bool news;
    bool due;
  };
  const Case cases[] = {
      {"nothing: a glance that found no news", {SETTLED, false, true, NOW + 1}, false, false, false},
      {"a message", {SETTLED, false, false, -1}, true, false, true},
      {"the server's counters moved", {SETTLED, false, true, -1}, false, true, true},
      {"settling", {1, false, false, -1}, false, false, true},
      {"a transfer runs", {SETTLED, true, true, -1}, false, false, true},
      {"the change is due", {SETTLED, false, false, NOW}, false, false, true},
      {"woken a moment early", {SETTLED, false, false, NOW + 1}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frame_due(&c.pace, c.input, c.news, NOW), c.due);
  }
}

TEST(FramePace, EveryCounterTheServingScreenShowsCountsAsNews) {
  ShareSession session;
  session_clear(&session);
  const SessionGlance before = session_glance(&session);
  EXPECT_FALSE(glance_differs(&before, &before));
  struct Case {
    const char* name;
    void (*change)(ShareSession*);
  };
  const Case cases[] = {
      {"a phone's request", [](ShareSession* s) { transfers_note_request(&s->transfers, 0x7F000001); }},
      {"a download begins", [](ShareSession* s) { s->transfers.archive.active.store(1); }},
      {"a download completes", [](ShareSession* s) { s->transfers.archive.completed.store(1); }},
      {"bytes sent", [](ShareSession* s) { s->transfers.bytes_sent.store(1); }},
      {"an upload begins", [](ShareSession* s) { s->transfers.uploads_active.store(1); }},
      {"bytes received", [](ShareSession* s) { s->transfers.upload_received.store(1); }},
      {"a file received", [](ShareSession* s) { s->transfers.uploads_completed.store(1); }},
      {"a text from the phone", [](ShareSession* s) { message_shelf_put(&s->messages, MESSAGE_FROM_PHONE, "hi", 2); }},
      {"the server failed", [](ShareSession* s) { s->server_failed.store(1); }},
      {"a new code", [](ShareSession* s) { s->code_epoch.store(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_clear(&session);
    c.change(&session);
    const SessionGlance after = session_glance(&session);
    EXPECT_TRUE(glance_differs(&before, &after));
    message_shelf_free(&session.messages);
  }
}

namespace {
// The serving screen over time: the next change the window would sleep until is when the screen
// changes, and not a moment earlier.
class TimedChangeTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    session.serving = 1;
    rows = new MessageRows;
    message_rows_init(rows);
  }
  Strings at(int64_t ms) {
    network.now_ms = ms;
    frame();
    return text_strings();
  }
  // Frames at `from` and just before the change it names show the same; the change shows at it.
  void expect_change_exactly_when_said(int64_t from) {
    const Strings first = at(from);
    const int64_t next = screen_next_change_ms(&network, rows, from);
    ASSERT_GT(next, from);
    EXPECT_EQ(at(next - 1), first);
    EXPECT_NE(at(next), first);
  }
};
}  // namespace

TEST_F(TimedChangeTest, TheHintPhoneConnectedAndCopiedChangeTheScreenJustWhenTheWaitEnds) {
  const int64_t start = 5000;
  at(start);  // serving begins

  // Nobody came: the hint under the address at 45 s.
  expect_change_exactly_when_said(start + 1000);
  EXPECT_EQ(screen_next_change_ms(&network, rows, start + network.times.hint_after_ms), -1) << "nothing more is due";

  // A phone asks: "Phone connected", which gives way after its time.
  transfers_note_request(&session.transfers, 0x0A000002);
  const int64_t asked = start + 50000;
  at(asked);
  EXPECT_NE(drawn("Phone connected: 10.0.0.2"), nullptr) << Strings(text_strings()).size();
  expect_change_exactly_when_said(asked + 10);

  // COPY's word goes after COPIED_SHOWN_MS.
  ASSERT_NE(message_shelf_put(&session.messages, MESSAGE_FROM_PHONE, "note", 4), 0u);
  const int64_t copied = asked + 60000;
  network.now_ms = copied;
  frame();
  ASSERT_TRUE(click("COPY"));
  EXPECT_NE(drawn("Copied"), nullptr);
  expect_change_exactly_when_said(copied + 1);
  EXPECT_EQ(screen_next_change_ms(&network, rows, copied + COPIED_SHOWN_MS), -1);
}
