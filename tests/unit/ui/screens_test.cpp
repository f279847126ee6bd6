// The idle and serving screens driven through the toolkit's input, as the frame loop runs them.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/ui/screen_fixture.h"

namespace {
using Strings = std::vector<std::string>;

const nk_color SCROLL_CURSOR = nk_rgb(100, 100, 100);
const nk_color QR_WHITE = nk_rgb(255, 255, 255);
const nk_color QR_BLACK = nk_rgb(0, 0, 0);

// The list box's scrollbar cursor: its height shows how many rows the box laid out.
Box scroll_cursor(const std::vector<Box>& cursors) { return cursors.empty() ? Box{0, 0, 0, 0} : cursors.back(); }
}  // namespace

TEST_F(ScreenTest, EmptyListShowsHeadingAddFilesAndTheCentredHintOnly) {
  for (const UiText* language : {&TEXT_EN, &TEXT_ES}) {
    text = language;
    frame();
    EXPECT_EQ(text_strings(), (Strings{"FERRYLINK", language->add_files, language->drop_hint}));
  }
  // The hint is centred across the window and in its 150-high row below ADD FILES (48 to 93).
  const DrawnText hint = texts()[2];
  EXPECT_NEAR(hint.rect.x + hint.rect.w / 2, WINDOW_WIDTH / 2, 1);
  EXPECT_NEAR(hint.rect.y + FONT_PX / 2, 97 + 150 / 2, 1);
}

TEST_F(ScreenTest, AddFilesListsThePickedFilesInTheSameFrameAndLetsGoOfTheButton) {
  fake_picker.choice = {"C:\\docs\\a.txt", "C:\\docs\\b.txt"};
  frame();
  // A double-click's second press arrives with the double-click button down as well.
  frame([](nk_context* c) {
    press(c, 160, 70);
    nk_input_button(c, NK_BUTTON_DOUBLE, 160, 70, 1);
  });
  EXPECT_EQ(fake_picker.calls, 1);
  EXPECT_EQ(files(), (Strings{"C:\\docs\\a.txt", "C:\\docs\\b.txt"}));
  const Strings drawn = text_strings();
  EXPECT_EQ(drawn.front(), "FERRYLINK");
  EXPECT_EQ(drawn[2], "C:\\docs\\a.txt");
  EXPECT_EQ(drawn.back(), "GENERATE QR");
  // The dialog swallowed the button-up: the toolkit must not go on believing the button is held,
  // or the next press would be read as a drag of the held button.
  EXPECT_FALSE(ctx.input.mouse.buttons[NK_BUTTON_LEFT].down);
  EXPECT_FALSE(ctx.input.mouse.buttons[NK_BUTTON_DOUBLE].down);
  frame([](nk_context* c) { press(c, 160, 70); });
  EXPECT_EQ(fake_picker.calls, 2);
  EXPECT_EQ(session.file_count, 4);
}

TEST_F(ScreenTest, RemovingTheSecondOfFiveKeepsTheOrderAndLaysOutEveryRowInThatFrame) {
  add_files({"aaa", "bbb", "ccc", "ddd", "eee"});
  frame();
  const Box five_rows = scroll_cursor(filled(SCROLL_CURSOR));
  // The box shows about one row: wheel down until bbb's row reaches the top of the box.
  float bbb_y = 1e9f;
  for (int notch = 0; notch < 60 && bbb_y > 96; notch++) {
    frame([](nk_context* c) {
      nk_input_motion(c, 100, 110);
      nk_input_scroll(c, nk_vec2(0, -1));
    });
    for (const DrawnText& t : texts())
      if (t.text == "bbb") bbb_y = t.rect.y;
  }
  ASSERT_LE(bbb_y, 96);
  ASSERT_GE(bbb_y, 88);
  const int x_button_y = (int)bbb_y + 12;  // inside bbb's "X" and the box's visible part
  const Box scrolled_five = scroll_cursor(filled(SCROLL_CURSOR));

  frame([&](nk_context* c) { press(c, 240, x_button_y); });
  EXPECT_EQ(files(), (Strings{"aaa", "ccc", "ddd", "eee"}));
  // In the same frame ccc, now in bbb's slot, is drawn right after bbb's row...
  Strings drawn = text_strings();
  auto at = std::find(drawn.begin(), drawn.end(), "bbb");
  ASSERT_NE(at, drawn.end());
  ASSERT_GE(drawn.end() - at, 3);
  EXPECT_EQ(at[1], "X");
  EXPECT_EQ(at[2], "ccc");
  // ...and the rows below it too: the box laid out five rows, as before the click.
  EXPECT_EQ(scroll_cursor(filled(SCROLL_CURSOR)).h, scrolled_five.h);
  EXPECT_EQ(five_rows.h, scrolled_five.h);

  frame([&](nk_context* c) { release(c, 240, x_button_y); });
  EXPECT_GT(scroll_cursor(filled(SCROLL_CURSOR)).h, five_rows.h);  // four rows from now on
  drawn = text_strings();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "bbb"), 0);
}

TEST_F(ScreenTest, RemovingTheOnlyEntryShowsTheHintFromTheNextFrame) {
  add_files({"C:\\only.txt"});
  frame();
  ASSERT_TRUE(click("X"));
  EXPECT_EQ(session.file_count, 0);
  frame();
  EXPECT_EQ(text_strings(), (Strings{"FERRYLINK", "ADD FILES", "DRAG YOUR FILES HERE"}));
}

TEST_F(ScreenTest, EndSessionClearsRunningAfterBuildingItsWholeFrame) {
  session.serving = 1;
  frame();
  const Strings shown = text_strings();
  EXPECT_EQ(shown, (Strings{"SERVER READY", "END SESSION"}));
  const size_t white = filled(QR_WHITE).size();
  const size_t black = filled(QR_BLACK).size();
  ASSERT_EQ(white, 1u);
  ASSERT_GT(black, 100u);
  EXPECT_EQ(session.running.load(), 1);

  const DrawnText button = texts()[1];
  frame([&](nk_context* c) { press(c, (int)(button.rect.x + 5), (int)(button.rect.y + 5)); });
  EXPECT_EQ(session.running.load(), 0);
  // The frame in which the button was clicked is complete, ready to be shown.
  EXPECT_EQ(text_strings(), shown);
  EXPECT_EQ(filled(QR_WHITE).size(), white);
  EXPECT_EQ(filled(QR_BLACK).size(), black);
}
