// The check box on the back buffer in the window's look (ui/window_style.h), as GDI draws it:
// unticked, an empty box (its outline, the window's colour inside); ticked, a box filled with the
// accent and a white tick; and the keyboard focus ring around its label.
#include <gtest/gtest.h>

#include "tests/win/render_fixture.h"

namespace {

const char LABEL[] = "Receive files from the phone";
const float ROW_HEIGHT = 37;
const COLORREF ACCENT = rgb(WINDOW_ACCENT);
const COLORREF TICK = rgb(WINDOW_TICK);

struct Square {
  int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
};

// One frame of the check box in the window's first row, with the pointer away from it; with
// `ring`, after a Tab has put the focus on it. Returns its square on the back buffer.
Square draw(nk_bool value, bool ring) {
  nk_context* ctx = render_fixture()->ctx;
  window_style_apply(ctx);
  nk_ferry_focus_clear(ctx);
  auto frame = [&](bool tab) {
    nk_input_begin(ctx);
    nk_input_motion(ctx, 2000, 2000);
    if (tab) {
      nk_input_key(ctx, NK_KEY_TAB, 1);
      nk_input_key(ctx, NK_KEY_TAB, 0);
    }
    nk_input_end(ctx);
    if (nk_begin(ctx, "FerryLink", nk_rect(0, 0, (float)BUFFER_WIDTH, (float)BUFFER_HEIGHT), NK_WINDOW_NO_SCROLLBAR)) {
      nk_layout_row_dynamic(ctx, ROW_HEIGHT, 1);
      nk_checkbox_label(ctx, LABEL, &value);
    }
    nk_end(ctx);
    gdi_render(WINDOW_BACKGROUND);
  };
  frame(false);
  if (ring) frame(true);
  // The row's cell starts at the window's padding; the square of the font's height sits at its
  // left, centred in its height (the toolkit's record keeps whole pixels).
  const int side = (int)ctx->style.font->height;
  const int y = (int)(4 + ROW_HEIGHT / 2 - (float)side / 2);
  return Square{4, y, 4 + side, y + side};
}

int inside(const Square& s, COLORREF color) { return count_pixels(s.x0 + 1, s.y0 + 1, s.x1 - 1, s.y1 - 1, color); }
int outline(const Square& s, COLORREF color) { return count_pixels(s.x0, s.y0, s.x1, s.y1, color) - inside(s, color); }

}  // namespace

TEST(CheckBoxPixels, UntickedIsAnEmptyBoxItsOutlineAroundTheWindowsColour) {
  ASSERT_TRUE(render_fixture());
  const nk_context* ctx = render_fixture()->ctx;
  const COLORREF border = rgb(ctx->style.checkbox.border_color);
  const COLORREF background = rgb(ctx->style.window.fixed_background);
  const Square s = draw(nk_false, false);
  const int side = s.x1 - s.x0;
  EXPECT_EQ(outline(s, border), 4 * side - 4) << "the whole outline, one pixel wide";
  EXPECT_EQ(inside(s, background), (side - 2) * (side - 2)) << "nothing inside";
  EXPECT_EQ(count_pixels(s.x0, s.y0, s.x1, s.y1, ACCENT), 0);
  EXPECT_EQ(count_pixels(s.x0, s.y0, s.x1, s.y1, TICK), 0);
  // Just outside the box, the window.
  EXPECT_EQ(pixel(s.x0 + side / 2, s.y0 - 1), background);
  EXPECT_EQ(pixel(s.x1, s.y0 + side / 2), background);
}

TEST(CheckBoxPixels, TickedIsABoxFilledWithTheAccentAndAWhiteTick) {
  ASSERT_TRUE(render_fixture());
  const COLORREF border = rgb(render_fixture()->ctx->style.checkbox.border_color);
  const Square s = draw(nk_true, false);
  const int side = s.x1 - s.x0;
  const int accent = count_pixels(s.x0, s.y0, s.x1, s.y1, ACCENT);
  const int tick = count_pixels(s.x0, s.y0, s.x1, s.y1, TICK);
  EXPECT_EQ(accent + tick, side * side) << "accent and tick only, edge to edge";
  EXPECT_EQ(outline(s, ACCENT), 4 * side - 4) << "no outline of another colour, the tick inside the padding";
  EXPECT_EQ(count_pixels(s.x0, s.y0, s.x1, s.y1, border), 0);
  EXPECT_GE(tick, side) << "a tick, two pixels thick";
  EXPECT_LT(tick, side * side / 3);
  // The tick goes down from the left to the bottom third, then up to the top right.
  int lowest_y = -1, lowest_x = -1;
  for (int y = s.y0; y < s.y1; y++)
    for (int x = s.x0; x < s.x1; x++)
      if (pixel(x, y) == TICK && y > lowest_y) lowest_y = y, lowest_x = x;
  EXPECT_GT(lowest_y, s.y0 + side / 2);
  EXPECT_GT(lowest_x, s.x0 + side / 4);
  EXPECT_LT(lowest_x, s.x0 + side / 2 + 1);
  bool top_right = false;
  for (int y = s.y0; y < s.y0 + side / 2; y++)
    for (int x = s.x0 + side / 2; x < s.x1; x++) top_right = top_right || pixel(x, y) == TICK;
  EXPECT_TRUE(top_right);
}

TEST(CheckBoxPixels, TheFocusRingSurroundsTheLabelInTheAccent) {
  ASSERT_TRUE(render_fixture());
  for (nk_bool value : {nk_false, nk_true}) {
    const Square s = draw(value, false);
    const int label_x = s.x1 + 4;  // the toolkit's spacing after the square
    EXPECT_EQ(count_pixels(s.x1, 0, BUFFER_WIDTH, 60, ACCENT), 0) << "no ring without the focus";
    draw(value, true);
    // Left of the label, above and below it: accent; the label's own light pixels inside.
    EXPECT_GT(count_pixels(label_x - 3, s.y0, label_x, s.y1, ACCENT), s.y1 - s.y0) << value;
    EXPECT_GE(count_pixels(label_x, s.y0 - 3, label_x + 40, s.y0, ACCENT), 40) << value;
    EXPECT_GE(count_pixels(label_x, s.y1, label_x + 40, s.y1 + 3, ACCENT), 40) << value;
    EXPECT_EQ(count_pixels(s.x0, s.y0, s.x1, s.y1, ACCENT),
              value ? (s.x1 - s.x0) * (s.x1 - s.x0) - count_pixels(s.x0, s.y0, s.x1, s.y1, TICK) : 0)
        << "the square as without the ring";
  }
}
