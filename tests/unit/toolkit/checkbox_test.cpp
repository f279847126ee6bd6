// The check box: a press on its cell flips the value and reports the change in that frame only,
// and what it draws in each state.
#include <string>
#include <utility>

#include "tests/unit/toolkit/toolkit_fixture.h"

namespace {

// One check box in a 36 high row at the top of the window: the cell is (4,4)-(316,40).
constexpr int ROW_H = 36;
constexpr int ON_LABEL_X = 200, ON_BOX_X = 10, CELL_Y = 20;
constexpr int OUTSIDE_Y = 200;

// The default theme: off, an outline in the text's grey around the window's colour (lighter while
// hovered); on, the square filled in the text's grey with a tick in the window's colour.
const struct nk_color WINDOW = nk_rgb(45, 45, 45);
const struct nk_color HOVER = nk_rgb(60, 60, 60);
const struct nk_color OUTLINE = nk_rgb(175, 175, 175);
const struct nk_color FILL = nk_rgb(175, 175, 175);
const struct nk_color FILL_HOVER = nk_rgb(200, 200, 200);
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

  // Filled rectangles of one colour (any colour when null) but the window's background.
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
  // Outlines, as (box, colour) pairs.
  std::vector<std::pair<Box, int>> outlines() {
    std::vector<std::pair<Box, int>> out;
    for (const nk_command* c : of_type(NK_COMMAND_RECT)) {
      auto* r = (const nk_command_rect*)c;
      out.push_back({Box{(float)r->x, (float)r->y, (float)r->w, (float)r->h}, r->color.r});
    }
    return out;
  }
  // The tick's points and colour, or none.
  std::vector<int> tick(int* color = nullptr) {
    std::vector<int> out;
    for (const nk_command* c : of_type(NK_COMMAND_POLYLINE)) {
      auto* p = (const nk_command_polyline*)c;
      for (int i = 0; i < p->point_count; i++) out.push_back(p->points[i].x), out.push_back(p->points[i].y);
      if (color) *color = p->color.r;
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
  EXPECT_FALSE(tick().empty()) << "drawn as on";
  EXPECT_EQ(step([](nk_context* c) { press(c, ON_BOX_X, CELL_Y); }, &value), 1);
  EXPECT_EQ(value, 0);
}

// A square of the font's height at the cell's left, centred in the row: off, an outline around
// the background; on, filled, with a tick inside the padding. The label after the spacing,
// left-aligned and cut to the cell.
TEST_F(CheckboxTest, DrawsAnEmptyBoxWhileOffAFilledBoxWithATickWhileOnAndTheLabelBesideIt) {
  const Box square = {4, 4 + ROW_H / 2 - 7, 14, 14};
  // Inside the 10 x 10 within the padding at (6, 17): down from the left, up to the top right.
  const std::vector<int> TICK = {7, 22, 10, 25, 15, 18};
  struct Case {
    const char* name;
    nk_bool value;
    Input input;
    std::vector<Box> inside;  // the background, filled inside the outline
    std::vector<Box> hovered_inside;
    std::vector<Box> fills;  // the whole square in the cursor colour
    std::vector<Box> hovered_fills;
  };
  const Case cases[] = {
      {"off", 0, nullptr, {square}, {}, {}, {}},
      {"off, hovered", 0, [](nk_context* c) { nk_input_motion(c, ON_LABEL_X, CELL_Y); }, {}, {square}, {}, {}},
      {"on", 1, nullptr, {}, {}, {square}, {}},
      {"on, hovered", 1, [](nk_context* c) { nk_input_motion(c, ON_LABEL_X, CELL_Y); }, {}, {}, {}, {square}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nk_free(&ctx);
    ASSERT_TRUE(nk_init_default(&ctx, &font));
    nk_bool value = c.value;
    step(c.input, &value);
    EXPECT_EQ(drawn(&WINDOW), c.inside);
    EXPECT_EQ(drawn(&HOVER), c.hovered_inside);
    EXPECT_EQ(drawn(&FILL), c.fills);
    EXPECT_EQ(drawn(&FILL_HOVER), c.hovered_fills);
    EXPECT_EQ(drawn(nullptr).size(), 1u) << "one fill, whatever the state";
    int tick_color = -1;
    if (value) {
      EXPECT_TRUE(outlines().empty());
      EXPECT_EQ(tick(&tick_color), TICK);
      EXPECT_EQ(tick_color, WINDOW.r);
      auto* line = (const nk_command_polyline*)of_type(NK_COMMAND_POLYLINE).at(0);
      EXPECT_EQ(line->line_thickness, 2);
    } else {
      EXPECT_EQ(outlines(), (std::vector<std::pair<Box, int>>{{square, OUTLINE.r}}));
      EXPECT_TRUE(tick().empty());
    }
    const auto texts = of_type(NK_COMMAND_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    auto* t = (const nk_command_text*)texts[0];
    EXPECT_EQ(std::string(t->string, (size_t)t->length), "Receive files from the phone");
    EXPECT_EQ(t->x, 4 + 14 + 4);
    EXPECT_EQ(t->y, square.y);
    EXPECT_EQ(t->foreground.r, TEXT.r);
  }

  // A label longer than the cell keeps the whole characters that fit after the square.
  nk_bool value = 0;
  const std::string long_label(60, 'x');
  step(nullptr, &value, long_label.c_str());
  auto* t = (const nk_command_text*)of_type(NK_COMMAND_TEXT).at(0);
  EXPECT_EQ(t->length, (int)((WINDOW_WIDTH - 8 - 18) / GLYPH_PX));
}

// The wrapping check box: a label too wide for the cell breaks at its last space that fits, the
// rest on a second line, when the cell holds two lines; else it is cut as the plain one's.
TEST_F(CheckboxTest, AWrappingLabelTooWideBreaksAtASpaceOntoASecondLineOnlyInACellTwoLinesHigh) {
  // 42 bytes fit the 294 px after the square at 7 px a byte: the first line to its last space.
  const std::string first = "Terminar cuando se hayan llevado todos los";
  const std::string label = first + " archivos";
  struct Case {
    int row_height;
    bool wraps;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {ROW_H, true, {first, "archivos"}},
      {20, false, {first}},  // one line of the font high: cut where the plain one cuts, "archivos" lost
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row_height);
    nk_bool value = 0;
    frame(nullptr, [&] {
      nk_layout_row_dynamic(&ctx, (float)c.row_height, 1);
      nk_ferry_checkbox_wrap(&ctx, label.c_str(), &value);
    });
    std::vector<std::string> lines;
    std::vector<int> ys;
    for (const nk_command* cmd : of_type(NK_COMMAND_TEXT)) {
      auto* t = (const nk_command_text*)cmd;
      lines.push_back(std::string(t->string, (size_t)t->length));
      ys.push_back(t->y);
      EXPECT_EQ(t->x, 4 + 14 + 4);
    }
    EXPECT_EQ(lines, c.lines);
    const std::vector<Box> square = outlines().empty() ? std::vector<Box>{} : std::vector<Box>{outlines()[0].first};
    ASSERT_EQ(square.size(), 1u);
    EXPECT_EQ(ys[0], square[0].y) << "the square beside the first line";
    if (c.wraps) {
      EXPECT_EQ(ys[1], ys[0] + FONT_PX);
      EXPECT_NEAR(ys[0] + FONT_PX, 4 + c.row_height / 2.0f, 1) << "both lines centred in the cell";
    }
    // Its reader name is the whole label, however it is drawn.
    const nk_ferry_controls* controls = nk_ferry_controls_of(&ctx);
    ASSERT_EQ(controls->count, 1);
    EXPECT_EQ(std::string(controls->items[0].label), label);
  }
  // The plain check box never wraps.
  nk_bool value = 0;
  step(nullptr, &value, label.c_str());
  EXPECT_EQ(of_type(NK_COMMAND_TEXT).size(), 1u);
}
