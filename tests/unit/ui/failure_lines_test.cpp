// What keeps the window from doing what was asked is said in its line, in the accent colour and in
// both languages: receiving without a key or a folder, a server that could not start, and OPEN
// without a browser.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/message_shelf.h"
#include "tests/unit/ui/screen_fixture.h"

namespace {
using Strings = std::vector<std::string>;

// The tests take a QR code to be on the screen when something is filled in exactly this colour.
const nk_color QR_DARK = nk_rgb(0, 0, 0);

class FailureLinesTest : public ScreenTest {
 public:
  // The texts drawn in the accent colour, joined by spaces: a wrapped line reads whole again.
  std::string accent_line() {
    std::string out;
    for (const nk_command* c : of_type(NK_COMMAND_TEXT)) {
      auto* t = (const nk_command_text*)c;
      // Compares red, green and blue only; alpha plays no part. The equality checks in the tests
      // are strict because of this loop: a second accent text on the same screen would be joined
      // on and fail them.
      if (t->foreground.r != WINDOW_ACCENT.r || t->foreground.g != WINDOW_ACCENT.g ||
          t->foreground.b != WINDOW_ACCENT.b)
        continue;
      if (!out.empty()) out += " ";
      out += std::string(t->string, (size_t)t->length);
    }
    return out;
  }
  bool exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
  }
  // Ends the string at its first byte and leaves the rest of the session as it was. A test that
  // needs the key again has to copy it beforehand.
  void without_key() { session.receive_key[0] = '\0'; }
  void without_folder() { session.upload_folder[0] = '\0'; }
  // Downloads\FerryLink where Downloads is gone: the folder cannot be made.
  void without_downloads() {
    snprintf(session.upload_folder, sizeof session.upload_folder, "%s/gone/FerryLink", downloads.c_str());
  }
};
}  // namespace

TEST_F(FailureLinesTest, ReceivingIsRefusedWithTheReasonOnBothScreensAndAllowedOnceNothingStandsInTheWay) {
  struct Case {
    const char* name;
    int serving;  // 0: RECEIVE FILES on the empty idle screen; 1: the serving screen's check box
    void (FailureLinesTest::*break_it)();
    // A pointer to a field of UiText, not a text, so that one row serves both languages through
    // language->*c.line.
    const char* UiText::*line;  // said; null: receiving comes on
  };
  const Case cases[] = {
      {"idle, no key", 0, &FailureLinesTest::without_key, &UiText::receive_no_key},
      {"idle, no folder", 0, &FailureLinesTest::without_folder, &UiText::receive_no_folder},
      {"idle, Downloads missing", 0, &FailureLinesTest::without_downloads, &UiText::receive_no_folder},
      {"serving, no key", 1, &FailureLinesTest::without_key, &UiText::receive_no_key},
      {"serving, no folder", 1, &FailureLinesTest::without_folder, &UiText::receive_no_folder},
      {"serving, Downloads missing", 1, &FailureLinesTest::without_downloads, &UiText::receive_no_folder},
      {"serving, all there", 1, nullptr, nullptr},
  };
  for (const UiText* language : {&TEXT_ES, &TEXT_EN}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " / " + language->receive_files);
      // GoogleTest has run SetUp once before the body, so that session is torn down first and each
      // of the 14 runs (two languages, seven rows) starts from a fresh one. The last SetUp is
      // matched by the TearDown that GoogleTest runs after the body. The language and the serving
      // state are set only after the rebuild.
      TearDown();
      SetUp();
      text = language;
      session.serving = c.serving;
      if (c.break_it) (this->*c.break_it)();
      frame();
      ASSERT_TRUE(click(c.serving ? language->receive_from_phone : language->receive_files));
      frame();
      EXPECT_EQ(session.receiving.load(), c.line ? 0 : 1);
      EXPECT_EQ(session.serving, c.serving) << "a refused RECEIVE FILES starts no server";
      EXPECT_EQ(session.listen_socket, NET_INVALID_SOCKET);
      EXPECT_EQ(accent_line(), c.line ? language->*c.line : "");
      if (!c.line) {
        EXPECT_TRUE(exists(session.upload_folder)) << "made as the first upload would";
      }
    }
  }
}

TEST_F(FailureLinesTest, ARefusedCheckBoxIsSaidUntilReceivingComesOn) {
  session.serving = 1;
  // Copied before without_key cuts it, so that the same key can be put back below.
  const std::string key = session.receive_key;
  without_key();
  frame();
  ASSERT_TRUE(click("Receive files from the phone"));
  EXPECT_EQ(accent_line(), "Cannot receive: no key could be made");
  frame();
  EXPECT_EQ(accent_line(), "Cannot receive: no key could be made") << "a line, not a flash";
  snprintf(session.receive_key, sizeof session.receive_key, "%s", key.c_str());
  // The refused click left the box off, so this one asks for receiving again and, with the key
  // back, gets it.
  ASSERT_TRUE(click("Receive files from the phone"));
  EXPECT_EQ(session.receiving.load(), 1);
  EXPECT_EQ(accent_line(), "");
  ASSERT_TRUE(click("Receive files from the phone"));
  EXPECT_EQ(session.receiving.load(), 0) << "off is never refused";
}

TEST_F(FailureLinesTest, AServerThatCouldNotStartIsSaidInPlaceOfTheQrCodeAndEndSessionStaysPut) {
  for (const UiText* language : {&TEXT_ES, &TEXT_EN}) {
    SCOPED_TRACE(language->server_failed);
    text = language;
    session.serving = 1;
    // The first language leaves this at 1, so without the reset the second would start with the
    // failure already shown.
    session.server_failed.store(0);
    frame();
    EXPECT_FALSE(filled(QR_DARK).empty());
    EXPECT_EQ(accent_line(), "");
    ASSERT_NE(drawn(language->end_session), nullptr);
    const Box end_session = box_of(drawn(language->end_session)->rect);
    session.server_failed.store(1);
    network.now_ms += network.times.hint_after_ms;  // the hint would show by now
    frame();
    EXPECT_TRUE(filled(QR_DARK).empty()) << "no code a phone could scan";
    EXPECT_EQ(accent_line(), language->server_failed);
    const Strings shown = text_strings();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string(url)), 0) << "no address under it";
    ASSERT_NE(drawn(language->end_session), nullptr);
    EXPECT_EQ(box_of(drawn(language->end_session)->rect), end_session);
    ASSERT_TRUE(click(language->end_session));
    EXPECT_EQ(session.running.load(), 0);
    // The click that ended the session cleared this; the second language starts from a running
    // session again.
    session.running.store(1);
  }
}

TEST_F(FailureLinesTest, AStartThatFailedIsSaidUnderTheListWhateverTheReason) {
  struct Case {
    const char* name;
    int no_free_port;
    int start_failed;
    const char* line;
  };
  const Case cases[] = {
      {"every port taken", 1, 0, "No free port from 9877 to 9976"},
      {"no listener or no thread", 0, 1, "The server could not start: try again"},
      {"started", 0, 0, ""},
  };
  add_files({"C:\\docs\\a.txt"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both flags are written for every row, so the last one, with both at 0, also shows that the
    // line goes away again. The range named in the first row takes in 100 ports, 9877 and 9976
    // included.
    network.no_free_port = c.no_free_port;
    network.start_failed = c.start_failed;
    frame();
    EXPECT_EQ(accent_line(), c.line);
    ASSERT_NE(drawn("GENERATE QR"), nullptr) << "the click can be tried again";
  }
}

TEST_F(FailureLinesTest, OpenSaysWhenNoBrowserCouldBeStartedForAsLongAsCopySaysItsWord) {
  session.serving = 1;
  rows = new MessageRows;
  message_rows_init(rows);
  const char link[] = "https://example.org/a";
  // The length leaves out the NUL that sizeof counts. A result of 0 is taken as a failed put.
  ASSERT_NE(message_shelf_put(&session.messages, MESSAGE_FROM_PHONE, link, sizeof link - 1), 0u);
  for (const UiText* language : {&TEXT_ES, &TEXT_EN}) {
    SCOPED_TRACE(language->text_open_failed);
    text = language;
    // The clock is set back for each language, so both measure from the same click time: the line
    // is still there at 10000 + COPIED_SHOWN_MS - 1 and gone one millisecond later.
    network.now_ms = 10000;
    open_link_fails = true;
    frame();
    ASSERT_TRUE(click(language->text_open));
    EXPECT_EQ(accent_line(), language->text_open_failed);
    network.now_ms = 10000 + COPIED_SHOWN_MS - 1;
    frame();
    EXPECT_EQ(accent_line(), language->text_open_failed);
    network.now_ms = 10000 + COPIED_SHOWN_MS;
    frame();
    EXPECT_EQ(accent_line(), "");
    open_link_fails = false;
    ASSERT_TRUE(click(language->text_open));
    EXPECT_EQ(accent_line(), "") << "opened: nothing to say";
  }
  // Two clicks for each of two languages: a link that failed to open is recorded too.
  EXPECT_EQ(opened_links.size(), 4u);
}
