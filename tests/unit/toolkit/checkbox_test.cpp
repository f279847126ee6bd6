// The check box: a press on its cell flips the value and reports the change in that frame only,
// and what it draws in each state.
#include <string>

#include "tests/unit/toolkit/toolkit_fixture.h"

namespace {

// One check box in a 36 high row at the top of the window: the cell is (4,4)-(316,40).
constexpr int ROW_H = 36;
constexpr int ON_LABEL_X = 200, ON_BOX_X = 10, CELL_Y = 20;
constexpr int OUTSIDE_Y = 200;

const struct nk_color SQUARE = nk_rgb(100, 100, 100);
const struct nk_color SQUARE_HOVER = nk_rgb(120, 120, 120);
const struct nk_color MARK = nk_rgb(45, 45, 45);
const struct nk_color TEXT = nk_rgb(175, 175, 175);

using Input = std::function<void(nk_context*)>;

}  // namespace

class CheckboxTest : public ToolkitTest {
 protected:
  // One frame with a check box over `value`; what nk_checkbox_label returned.
  int step(const Input& input, nk_bool* value, const char* label = "Receive files from the phone") {
    nk_bool changed = nk_false;
    frame(input, [&] {
      nk_layout_row_dynamic(&ctx, ROW_H, 1);
      changed = nk_checkbox_label(&ctx, label, value);
    });
    return changed ? 1 : 0;
  }

  // Filled rectangles of one colour (any colour when null) but the window's background, which
  // has the mark's colour.
  std::vector<Box> drawn(const struct nk_color* color) {
    std::vector<Box> out;
    for (const nk_command* c : of_type(NK_COMMAND_RECT_FILLED)) {
      auto* r = (const nk_command_rect_filled*)c;
      if (r->x == 0 && r->y == 0 && r->w == WINDOW_WIDTH) continue;
      if (color && (r->color.r != color->r || r->color.g != color->g || r->color.b != color->b)) continue;
      out.push_back(Box{(float)r->x, (float)r->y, (float)r->w, (float)r->h});
    }
    return out;
  }
};

TEST_F(CheckboxTest, APressOnTheCellFlipsTheValueAndReportsTheChangeInThatFrameOnly) {
  Input nothing = [](nk_context*) {};
  Input down_label = [](nk_context* c) { press(c, ON_LABEL_X, CELL_Y); };
  Input down_box = [](nk_context* c) { press(c, ON_BOX_X, CELL_Y); };
  Input up_label = [](nk_context* c) { release(c, ON_LABEL_X, CELL_Y); };
  Input up_box = [](nk_context* c) { release(c, ON_BOX_X, CELL_Y); };
  Input down_outside = [](nk_context* c) { press(c, ON_LABEL_X, OUTSIDE_Y); };
  Input up_outside = [](nk_context* c) { release(c, ON_LABEL_X, OUTSIDE_Y); };
  Input move_in = [](nk_context* c) { nk_input_motion(c, ON_LABEL_X, CELL_Y); };
  Input right_press = [](nk_context* c) {
    nk_input_motion(c, ON_BOX_X, CELL_Y);
    nk_input_button(c, NK_BUTTON_RIGHT, ON_BOX_X, CELL_Y, 1);
  };
  struct Case {
    const char* name;
    nk_bool start;
    std::vector<Input> frames;
    std::vector<int> changed;  // what each frame returned
    std::vector<int> values;   // the value after each frame
  };
  const Case cases[] = {
      {"press on the label, hold, release", 0, {down_label, nothing, up_label}, {1, 0, 0}, {1, 1, 1}},
      {"press on the square turns it off", 1, {down_box, up_box}, {1, 0}, {0, 0}},
      {"two clicks", 0, {down_box, up_box, down_label, up_label}, {1, 0, 1, 0}, {1, 1, 0, 0}},
      {"press elsewhere, drag in, release", 0, {down_outside, move_in, up_label}, {0, 0, 0}, {0, 0, 0}},
      {"hover only", 1, {move_in, nothing}, {0, 0}, {1, 1}},
      {"right button", 0, {right_press}, {0}, {0}},
      {"press outside", 1, {down_outside, up_outside}, {0, 0}, {1, 1}},
  };
  for (const Case& c : cases) {
    nk_free(&ctx);
    ASSERT_TRUE(nk_init_default(&ctx, &font));
    nk_bool value = c.start;
    std::vector<int> changed, values;
    for (const Input& input : c.frames) {
      changed.push_back(step(input, &value));
      values.push_back(value);
    }
    EXPECT_EQ(changed, c.changed) << c.name;
    EXPECT_EQ(values, c.values) << c.name;
  }
}

TEST_F(CheckboxTest, AnyTrueValueIsOnAndAPressTurnsItOff) {
  nk_bool value = 5;
  EXPECT_EQ(step(nullptr, &value), 0);
  EXPECT_EQ(value, 5) << "left as it was while nothing happens";
  EXPECT_EQ(drawn(&MARK).size(), 1u) << "drawn as on";
  EXPECT_EQ(step([](nk_context* c) { press(c, ON_BOX_X, CELL_Y); }, &value), 1);
  EXPECT_EQ(value, 0);
}

// A square of the font's height at the cell's left, centred in the row; while on, a mark inset
// by the padding; the label after the spacing, left-aligned and cut to the cell.
TEST_F(CheckboxTest, DrawsTheSquareTheMarkWhileOnAndTheLabelBesideIt) {
  const Box square = {4, 4 + ROW_H / 2 - 7, 14, 14};
  const Box mark = {6, 4 + ROW_H / 2 - 5, 10, 10};
  struct Case {
    const char* name;
    nk_bool value;
    Input input;
    std::vector<Box> squares, hovered_squares, marks;
  };
  const Case cases[] = {
      {"off", 0, nullptr, {square}, {}, {}},
      {"on", 1, nullptr, {square}, {}, {mark}},
      {"hovered", 1, [](nk_context* c) { nk_input_motion(c, ON_LABEL_X, CELL_Y); }, {}, {square}, {mark}},
  };
  for (const Case& c : cases) {
    nk_bool value = c.value;
    step(c.input, &value);
    EXPECT_EQ(drawn(&SQUARE), c.squares) << c.name;
    EXPECT_EQ(drawn(&SQUARE_HOVER), c.hovered_squares) << c.name;
    EXPECT_EQ(drawn(&MARK), c.marks) << c.name;
    EXPECT_EQ(drawn(nullptr).size(), c.squares.size() + c.hovered_squares.size() + c.marks.size())
        << c.name << ": nothing else is filled (the border has no colour)";
    const auto texts = of_type(NK_COMMAND_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    auto* t = (const nk_command_text*)texts[0];
    EXPECT_EQ(std::string(t->string, (size_t)t->length), "Receive files from the phone");
    EXPECT_EQ(t->x, 4 + 14 + 4) << c.name;
    EXPECT_EQ(t->y, square.y) << c.name;
    EXPECT_EQ(t->foreground.r, TEXT.r);
  }

  // A label longer than the cell keeps the whole characters that fit after the square.
  nk_bool value = 0;
  const std::string long_label(60, 'x');
  step(nullptr, &value, long_label.c_str());
  auto* t = (const nk_command_text*)of_type(NK_COMMAND_TEXT).at(0);
  EXPECT_EQ(t->length, (int)((WINDOW_WIDTH - 8 - 18) / GLYPH_PX));
}
