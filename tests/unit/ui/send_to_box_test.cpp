// The empty idle screen's Send to box: drawn at the foot of the window in the person's language,
// ticked as the folder is, changed by a click or the keyboard, and a failure said under it.
#include <string>
#include <vector>

#include "tests/unit/toolkit/synthetic_input.h"
#include "tests/unit/ui/screen_fixture.h"

namespace {
using Strings = std::vector<std::string>;

// The box's row and the failure line's under it, at the window's foot (ui/screens.cpp).
const float BOX_ROW_TOP = 392, FAILURE_ROW_TOP = 426;

class SendToBoxTest : public ScreenTest {
 protected:
  // The check box's square filled in the accent (lighter under the mouse): ticked.
  bool ticked() {
    for (const nk_color accent : {WINDOW_ACCENT, WINDOW_ACCENT_HOVER})
      for (const Box& b : filled(accent))
        if (b.y >= BOX_ROW_TOP && b.y < FAILURE_ROW_TOP) return true;
    return false;
  }
};
}  // namespace

TEST_F(SendToBoxTest, ItSitsAtTheFootOfTheEmptyIdleScreenAndShowsTheFolder) {
  for (const UiText* language : {&TEXT_EN, &TEXT_ES}) {
    for (bool listed : {false, true}) {
      SCOPED_TRACE(std::string(language->send_to_menu) + (listed ? ", listed" : ""));
      text = language;
      send_to.listed = listed;
      frame();
      const DrawnText* label = drawn(language->send_to_menu);
      ASSERT_NE(label, nullptr);
      EXPECT_GE(label->rect.y, BOX_ROW_TOP);
      EXPECT_LT(label->rect.y + FONT_PX, FAILURE_ROW_TOP);
      EXPECT_EQ(ticked(), listed);
      EXPECT_EQ(drawn(language->send_to_failed), nullptr);
      // RECEIVE FILES keeps its button's place (251 to 296) above it.
      EXPECT_NEAR(drawn(language->receive_files)->rect.y + FONT_PX / 2, 251 + 45 / 2, 1);
    }
  }
}

TEST_F(SendToBoxTest, AClickOrASpaceAsksForTheOtherStateAndAFailureIsSaidUnderTheBox) {
  frame();
  ASSERT_TRUE(click(TEXT_EN.send_to_menu));
  EXPECT_EQ(fake_send_to.asked, std::vector<bool>{true});
  frame();
  EXPECT_TRUE(ticked());
  // By keyboard: ADD FILES, RECEIVE FILES, the box; a space unticks it.
  frame(tab);
  frame(tab);
  frame(tab);
  EXPECT_EQ(focused(), TEXT_EN.send_to_menu);
  frame(space);
  EXPECT_EQ(fake_send_to.asked, (std::vector<bool>{true, false}));
  EXPECT_FALSE(ticked());
  EXPECT_EQ(session.serving, 0);

  fake_send_to.fails = true;
  frame(space);
  frame();
  EXPECT_FALSE(ticked()) << "the box shows the folder, not the wish";
  const DrawnText* failure = drawn(TEXT_EN.send_to_failed);
  ASSERT_NE(failure, nullptr);
  EXPECT_GE(failure->rect.y, FAILURE_ROW_TOP);
  EXPECT_LE(failure->rect.y + FONT_PX, 446);
  fake_send_to.fails = false;
  frame(space);
  frame();
  EXPECT_TRUE(ticked());
  EXPECT_EQ(drawn(TEXT_EN.send_to_failed), nullptr) << "a change that worked clears the line";
}

TEST_F(SendToBoxTest, OnlyTheEmptyIdleScreenHasItAndOnlyWhenTheFolderIsKnown) {
  struct Case {
    const char* name;
    bool shown;
    Strings files;
    bool serving;
    bool no_free_port;
    bool expected;
  } cases[] = {
      {"empty idle screen", true, {}, false, false, true},
      {"empty idle screen saying no port was free", true, {}, false, true, true},
      {"no SendTo folder", false, {}, false, false, false},
      {"files in the list", true, {"a.txt"}, false, false, false},
      {"serving", true, {}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    send_to.shown = c.shown;
    add_files(c.files);
    session.serving = c.serving ? 1 : 0;
    network.no_free_port = c.no_free_port;
    frame();
    EXPECT_EQ(drawn(TEXT_EN.send_to_menu) != nullptr, c.expected);
    if (c.no_free_port) {
      EXPECT_NE(drawn("No free port from 9877 to 9976"), nullptr);
    }
  }
}
