// The serving screen's private share: its check box in both languages, the PIN beside the
// address and the key in the QR code while it is ticked, the line when wrong codes from the
// network drew a new code, and the box refused without a code.
#include <string>
#include <vector>

#include "tests/unit/ui/screen_fixture.h"
#include "ui/message_rows.h"

namespace {
class PrivateShareTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    session.serving = 1;
    snprintf(session.pin, sizeof session.pin, "135790");
    rows = new MessageRows;  // the window's full serving screen, where the box has its room
    message_rows_init(rows);
    network.now_ms = 5000;
  }
  // Whether the frame's texts, a wrapped line's pieces joined again at their spaces, hold `part`.
  bool shows(const std::string& part) {
    std::string all;
    for (const std::string& t : text_strings()) all += t + " ";
    return all.find(part) != std::string::npos;
  }
};
}  // namespace

TEST_F(PrivateShareTest, TheBoxKeepsTheShareUnderTheCodeAndShowsThePinBesideTheAddress) {
  for (const UiText* language : {&TEXT_ES, &TEXT_EN}) {
    SCOPED_TRACE(language->private_share);
    text = language;
    session.private_share.store(0);
    frame();
    ASSERT_NE(drawn(language->private_share), nullptr);
    EXPECT_EQ(std::string(qr.text), url) << "open: the plain address";
    EXPECT_FALSE(shows("PIN 135790"));
    ASSERT_TRUE(click(language->private_share));
    EXPECT_EQ(session.private_share.load(), 1);
    frame();
    EXPECT_EQ(std::string(qr.text), std::string(url) + "/r/" + FIXTURE_RECEIVE_KEY) << "the code carries the key";
    EXPECT_TRUE(shows(std::string(url) + "  PIN 135790")) << "the address to type and its PIN";
    ASSERT_TRUE(click(language->private_share));
    EXPECT_EQ(session.private_share.load(), 0);
    frame();
    EXPECT_EQ(std::string(qr.text), url);
  }
}

// The server drew a new code: the QR code and the PIN follow at once, the line says why for a
// while, and then the row under the address tells what it told before.
TEST_F(PrivateShareTest, ANewCodeFromTheNetworksWrongCodesIsSaidAndShown) {
  for (const UiText* language : {&TEXT_EN, &TEXT_ES}) {
    SCOPED_TRACE(language->private_new_code);
    text = language;
    session.private_share.store(1);
    frame();
    EXPECT_FALSE(shows(language->private_new_code));
    ASSERT_EQ(session_redraw_code(&session), 0);  // as the server does when a budget is spent
    frame();
    EXPECT_TRUE(shows(language->private_new_code));
    char key[RECEIVE_KEY_SIZE], pin[PIN_SIZE];
    session_read_code(&session, key, pin);
    EXPECT_EQ(std::string(qr.text), std::string(url) + "/r/" + key);
    EXPECT_TRUE(shows(std::string("PIN ") + pin));
    network.now_ms += NEW_CODE_SHOWN_MS - 1;
    frame();
    EXPECT_TRUE(shows(language->private_new_code));
    network.now_ms += 1;
    frame();
    EXPECT_FALSE(shows(language->private_new_code));
  }
}

TEST_F(PrivateShareTest, WithoutACodeTheBoxStaysUntickedAndTheLineSaysWhy) {
  session.receive_key[0] = '\0';
  frame();
  ASSERT_TRUE(click(TEXT_EN.private_share));
  EXPECT_EQ(session.private_share.load(), 0);
  frame();
  EXPECT_TRUE(shows(TEXT_EN.private_no_key));
}
