// Keyboard focus: Tab and Shift+Tab move a ring over the buttons and check boxes in the order they
// are laid out, Enter or a typed space presses the one it is on, and the mouse moves it too.
#include <string>
#include <vector>

#include "tests/unit/toolkit/toolkit_fixture.h"

namespace {

using Input = std::function<void(nk_context*)>;

const struct nk_color RING = nk_rgb(1, 2, 3);
const char* const LABELS[] = {"ONE", "TWO", "THREE", "CHECK"};
const int PLACES = 4;
// Where each widget is: ONE and TWO side by side in a 45 row, THREE under them, the check box
// in the last row.
const int AT[PLACES][2] = {{80, 26}, {240, 26}, {160, 75}, {20, 115}};

}  // namespace

class FocusTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    ctx.style.ferry_focus.ring = RING;
  }

  // One frame of the four widgets; which of them reported a press (or a change), in order.
  std::vector<int> step(const Input& input) {
    std::vector<int> pressed;
    frame(input, [&] {
      nk_layout_row_dynamic(&ctx, 45, 2);
      for (int i = 0; i < 2; i++)
        if (nk_button_label(&ctx, LABELS[i])) pressed.push_back(i);
      nk_layout_row_dynamic(&ctx, 45, 1);
      if (nk_button_label(&ctx, LABELS[2])) pressed.push_back(2);
      nk_layout_row_dynamic(&ctx, 30, 1);
      if (nk_checkbox_label(&ctx, LABELS[3], &checked)) pressed.push_back(3);
    });
    return pressed;
  }

  // The rings drawn this frame.
  std::vector<Box> rings() {
    std::vector<Box> out;
    for (const nk_command* c : of_type(NK_COMMAND_RECT)) {
      auto* r = (const nk_command_rect*)c;
      if (r->color.r == RING.r && r->color.g == RING.g && r->color.b == RING.b)
        out.push_back(Box{(float)r->x, (float)r->y, (float)r->w, (float)r->h});
    }
    return out;
  }

  // The widget the one ring surrounds: -1 with no ring, -2 with several.
  int ringed() {
    const std::vector<Box> r = rings();
    if (r.empty()) return -1;
    if (r.size() > 1) return -2;
    for (int i = 0; i < PLACES; i++)
      if (AT[i][0] >= r[0].x && AT[i][0] < r[0].x + r[0].w && AT[i][1] >= r[0].y && AT[i][1] < r[0].y + r[0].h)
        return i;
    return -3;
  }

  nk_bool checked = nk_false;
};

TEST_F(FocusTest, TabAndShiftTabMoveTheRingInLayoutOrderAndWrapAround) {
  struct Case {
    const char* name;
    std::vector<Input> keys;  // one frame each, after a first frame without input
    std::vector<int> ringed;  // after each
  };
  const Case cases[] = {
      {"Tab through all and round", {tab, tab, tab, tab, tab}, {0, 1, 2, 3, 0}},
      {"Shift+Tab from nothing is the last", {shift_tab, shift_tab, shift_tab}, {3, 2, 1}},
      {"back from the first wraps to the last", {tab, shift_tab, tab}, {0, 3, 0}},
      {"two Tabs in one frame", {[](nk_context* c) { tab(c), tab(c); }}, {1}},
      {"Tab and Shift+Tab in one frame cancel", {tab, [](nk_context* c) { tab(c), shift_tab(c); }}, {0, 0}},
      {"Shift held over frames", {[](nk_context* c) { nk_input_key(c, NK_KEY_SHIFT, 1); }, tab, tab}, {-1, 3, 2}},
      {"other keys move nothing", {[](nk_context* c) { key(c, NK_KEY_DOWN), key(c, NK_KEY_RIGHT); }}, {-1}},
  };
  for (const Case& c : cases) {
    nk_free(&ctx);
    ASSERT_TRUE(nk_init_default(&ctx, &font));
    ctx.style.ferry_focus.ring = RING;
    step(nullptr);
    std::vector<int> seen;
    for (const Input& k : c.keys) {
      EXPECT_TRUE(step(k).empty()) << c.name << ": a Tab presses nothing";
      seen.push_back(ringed());
    }
    EXPECT_EQ(seen, c.ringed) << c.name;
  }
}

TEST_F(FocusTest, EnterOrASpacePressesTheFocusedWidgetOnlyWhileItsRingShows) {
  const Input click_two = [](nk_context* c) { press(c, AT[1][0], AT[1][1]); };
  const Input release_two = [](nk_context* c) { release(c, AT[1][0], AT[1][1]); };
  struct Case {
    const char* name;
    std::vector<Input> before;  // frames that set up the focus
    Input keys;
    std::vector<int> pressed;
  };
  const Case cases[] = {
      {"Enter with no focus", {}, enter, {}},
      {"Enter on the first", {tab}, enter, {0}},
      {"a space on the third", {tab, tab, tab}, space, {2}},
      {"Enter on the check box", {shift_tab}, enter, {3}},
      {"a space on the check box", {shift_tab}, space, {3}},
      {"other typed text", {tab}, [](nk_context* c) { nk_input_unicode(c, 'x'); }, {}},
      {"Enter held: a repeat presses again",
       {tab, enter},
       [](nk_context* c) { nk_input_key(c, NK_KEY_ENTER, 1); },
       {0}},
      {"Enter released only", {tab}, [](nk_context* c) { nk_input_key(c, NK_KEY_ENTER, 0); }, {}},
      // A click leaves the focus on what was clicked, but with no ring Enter presses nothing.
      {"after a click", {tab, click_two, release_two}, enter, {}},
      {"after a click, Tab goes on from it", {click_two, release_two, tab}, enter, {2}},
  };
  for (const Case& c : cases) {
    nk_free(&ctx);
    ASSERT_TRUE(nk_init_default(&ctx, &font));
    ctx.style.ferry_focus.ring = RING;
    checked = nk_false;
    step(nullptr);
    for (const Input& k : c.before) step(k);
    const nk_bool checked_before = checked;
    const std::vector<int> pressed = step(c.keys);
    EXPECT_EQ(pressed, c.pressed) << c.name;
    const bool flipped = !c.pressed.empty() && c.pressed[0] == 3;
    EXPECT_EQ(checked != checked_before, flipped) << c.name;
  }
}

TEST_F(FocusTest, APressHidesTheRingAndMovesTheFocusToWhatWasPressed) {
  step(nullptr);
  step(tab);
  ASSERT_EQ(ringed(), 0);
  EXPECT_EQ(step([](nk_context* c) { press(c, AT[3][0], AT[3][1]); }), std::vector<int>{3});
  EXPECT_EQ(ringed(), -1);
  EXPECT_EQ(checked, nk_true);
  step([](nk_context* c) { release(c, AT[3][0], AT[3][1]); });
  step(shift_tab);
  EXPECT_EQ(ringed(), 2) << "from the check box, back to THREE";
  // A press on nothing focusable hides the ring and leaves the focus where it was.
  step([](nk_context* c) { press(c, 160, 300); });
  EXPECT_EQ(ringed(), -1);
  step([](nk_context* c) { release(c, 160, 300); });
  step(tab);
  EXPECT_EQ(ringed(), 3);
}

TEST_F(FocusTest, TheRingSitsInsideAButtonAndAroundACheckBoxsLabel) {
  step(nullptr);
  step(tab);
  // ONE: the left half of the first row, (4,4) 154 x 45, less the 2 px inset.
  EXPECT_EQ(rings(), std::vector<Box>{(Box{6, 6, 150, 41})});
  step(shift_tab);
  // The check box's row is (4,102) 312 x 30; its 14 px square centred, the label 4 px after it.
  const float square_y = 102 + 15 - 7;
  EXPECT_EQ(rings(), std::vector<Box>{(Box{4 + 14 + 4 - 2, square_y - 2, 5 * GLYPH_PX + 4, 14 + 4})});
}

TEST_F(FocusTest, WhenWidgetsGoTheFocusStaysInPlaceOrFallsToTheLastAndClearForgetsIt) {
  int count = 4;
  auto buttons = [&](const Input& input) {
    std::vector<int> pressed;
    frame(input, [&] {
      nk_layout_row_dynamic(&ctx, 30, 1);
      for (int i = 0; i < count; i++)
        if (nk_button_label(&ctx, LABELS[i])) pressed.push_back(i);
    });
    return pressed;
  };
  buttons(nullptr);
  buttons(tab);
  buttons(tab);
  buttons(tab);  // on the third
  count = 3;
  EXPECT_EQ(buttons(enter), std::vector<int>{2}) << "one fewer after it: the same place";
  count = 2;
  buttons(nullptr);
  EXPECT_EQ(buttons(enter), std::vector<int>{1}) << "its place gone: the last";
  count = 0;
  buttons(nullptr);
  buttons(nullptr);
  EXPECT_TRUE(rings().empty());
  count = 2;
  EXPECT_TRUE(buttons(enter).empty()) << "no place left kept no focus";
  buttons(tab);
  nk_ferry_focus_clear(&ctx);
  EXPECT_TRUE(buttons(enter).empty());
  EXPECT_TRUE(rings().empty());
  buttons(tab);
  EXPECT_EQ(buttons(enter), std::vector<int>{0}) << "after a clear, Tab starts from the first";
}
