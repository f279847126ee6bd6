// The frame's description (nk_ferry_controls): every control the frame laid out, in layout order,
// with its kind, its place in the focus order, its state and its label, as drawn; a press asked
// for from outside acts as Enter on that place; a full description drops the rest, never more.
#include <string>
#include <vector>

#include "tests/unit/toolkit/toolkit_fixture.h"

namespace {

class DescriptionTest : public ToolkitTest {
 protected:
  // One line per control: "KIND label place state".
  std::vector<std::string> lines() {
    static const char* const KINDS[] = {"button", "check", "edit", "label", "item", "image"};
    std::vector<std::string> out;
    const nk_ferry_controls* list = nk_ferry_controls_of(&ctx);
    for (int i = 0; i < list->count; i++) {
      const nk_ferry_control& c = list->items[i];
      std::string line = std::string(KINDS[c.kind]) + " " + c.label + " " + std::to_string(c.place);
      if (c.state & NK_FERRY_CHECKED) line += " checked";
      if (c.state & NK_FERRY_FOCUSED) line += " focused";
      if (c.state & NK_FERRY_HIDDEN) line += " hidden";
      if (c.live) line += " live" + std::to_string(c.live);
      out.push_back(line);
    }
    return out;
  }

  // A frame of a heading, two buttons, a check box and a field, the second button in live region 1.
  int pressed = -1;
  nk_bool ticked = nk_false;
  nk_text_edit field;
  void screen(const std::function<void(nk_context*)>& input) {
    pressed = -1;
    frame(input, [&] {
      nk_layout_row_dynamic(&ctx, 30, 1);
      nk_label(&ctx, "HEADING", NK_TEXT_LEFT);
      nk_label(&ctx, "", NK_TEXT_LEFT);  // an empty row says nothing
      nk_layout_row_dynamic(&ctx, 40, 2);
      if (nk_button_label(&ctx, "ONE")) pressed = 0;
      nk_ferry_live(&ctx, 1);
      if (nk_button_label(&ctx, "TWO")) pressed = 1;
      nk_ferry_live(&ctx, 0);
      nk_layout_row_dynamic(&ctx, 30, 1);
      nk_checkbox_label(&ctx, "BOX", &ticked);
      nk_edit_buffer(&ctx, NK_EDIT_FIELD, &field, nk_filter_default);
    });
  }
};

}  // namespace

TEST_F(DescriptionTest, TheFrameIsDescribedInLayoutOrderAsItIsDrawn) {
  nk_textedit_init_default(&field);
  screen(nullptr);
  EXPECT_EQ(lines(), (std::vector<std::string>{"label HEADING -1", "button ONE 0", "button TWO 1 live1", "check BOX 2",
                                               "edit  3"}));
  EXPECT_EQ(nk_ferry_controls_of(&ctx)->items[4].edit, &field);
  // Tab twice: TWO holds the focus. Then Space ticks the box, which the next frame describes.
  screen(tab);
  screen(tab);
  EXPECT_EQ(lines()[2], "button TWO 1 focused live1");
  screen(tab);
  screen(space);
  EXPECT_EQ(lines()[3], "check BOX 2 checked focused") << "ticked in the frame that flips it";
  EXPECT_EQ(lines()[2], "button TWO 1 live1");
  // A click hides the ring: no control is described as focused, though the field typed into is.
  screen([](nk_context* c) { press(c, 160, 165); });  // on the field
  EXPECT_EQ(lines()[4], "edit  3 focused");
  EXPECT_EQ(lines()[3], "check BOX 2 checked");
}

TEST_F(DescriptionTest, APressAskedForActsAsEnterOnItsPlaceInTheNextFrame) {
  nk_textedit_init_default(&field);
  screen(nullptr);
  nk_ferry_focus_request(&ctx, 1, nk_true);
  screen(nullptr);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(lines()[2], "button TWO 1 focused live1");
  screen(nullptr);
  EXPECT_EQ(pressed, -1) << "once";
  // Only the focus, without a press; a place the last frame did not have asks for nothing.
  nk_ferry_focus_request(&ctx, 0, nk_false);
  screen(nullptr);
  EXPECT_EQ(pressed, -1);
  EXPECT_EQ(lines()[1], "button ONE 0 focused");
  nk_ferry_focus_request(&ctx, 9, nk_true);
  screen(nullptr);
  EXPECT_EQ(pressed, -1);
  EXPECT_EQ(lines()[1], "button ONE 0 focused");
}

TEST_F(DescriptionTest, AFullDescriptionDropsTheRestAndALabelIsCutAtAWholeCharacter) {
  const std::string long_label = std::string(NK_FERRY_CONTROL_TEXT - 2, 'a') + "\xC3\xB1";  // ñ across the end
  frame([&] {
    nk_layout_row_dynamic(&ctx, 1, 1);
    nk_label(&ctx, long_label.c_str(), NK_TEXT_LEFT);
    for (int i = 0; i < NK_FERRY_CONTROLS_MAX + 10; i++) nk_button_label(&ctx, "B");
  });
  const nk_ferry_controls* list = nk_ferry_controls_of(&ctx);
  EXPECT_EQ(list->count, NK_FERRY_CONTROLS_MAX);
  EXPECT_EQ(std::string(list->items[0].label), long_label.substr(0, NK_FERRY_CONTROL_TEXT - 2));
  EXPECT_EQ(list->items[NK_FERRY_CONTROLS_MAX - 1].place, NK_FERRY_CONTROLS_MAX - 2);
  // Rows past the window's foot are described, hidden.
  EXPECT_TRUE(list->items[NK_FERRY_CONTROLS_MAX - 1].state & NK_FERRY_HIDDEN);
  EXPECT_FALSE(list->items[1].state & NK_FERRY_HIDDEN);
}
