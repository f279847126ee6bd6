// The list box: a bordered group 45 high holding rows of 30, scrolled by wheel
// or scrollbar, its offset kept between frames, its content clipped.
#include "tests/unit/toolkit/toolkit_fixture.h"

namespace {

// Group content (9,98)-(301,131); its scrollbar (305,98)-(315,131).
constexpr int CONTENT_X = 100, CONTENT_Y = 110;
constexpr int SCROLLBAR_X = 310;
constexpr int ROWS = 8;
constexpr float CONTENT_H = 4 + 34 * ROWS;  // top padding, then rows of 30 and spacing 4
constexpr float VISIBLE_H = 33;
const struct nk_color BUTTON = nk_rgb(50, 50, 50);
const struct nk_color SCROLLBAR = nk_rgb(40, 40, 40);

struct ListFrame {
  bool opened = false;
  std::vector<Box> cells;  // the 210 cell of every row
  std::vector<enum nk_widget_layout_states> states;
};

}  // namespace

class GroupTest : public ToolkitTest {
 protected:
  // A row of 40 and a full row of 45, then the group in the 45 layout's next cell.
  ListFrame list(const std::function<void(nk_context*)>& input, int rows = ROWS, const char* name = "List") {
    ListFrame out;
    frame(input, [&] {
      nk_layout_row_dynamic(&ctx, 40, 1);
      nk_label(&ctx, "heading", NK_TEXT_CENTERED);
      nk_layout_row_dynamic(&ctx, 45, 1);
      nk_button_label(&ctx, "button");
      out.opened = nk_group_begin(&ctx, name, NK_WINDOW_BORDER);
      if (!out.opened) return;
      for (int i = 0; i < rows; ++i) {
        nk_layout_row_begin(&ctx, NK_STATIC, 30, 2);
        nk_layout_row_push(&ctx, 210);
        struct nk_rect b;
        out.states.push_back(nk_widget(&b, &ctx));
        out.cells.push_back(box_of(b));
        nk_layout_row_push(&ctx, 35);
        nk_button_label(&ctx, "X");
        nk_layout_row_end(&ctx);
      }
      nk_group_end(&ctx);
    });
    return out;
  }
  float first_row_y(const std::function<void(nk_context*)>& input = nullptr) {
    ListFrame f = list(input);
    return f.cells.empty() ? -1 : f.cells[0].y;
  }
};

TEST_F(GroupTest, WheelOverTheListScrollsItAndTheOffsetIsKeptUnderItsName) {
  ASSERT_EQ(first_row_y(), 102);
  auto wheel = [](float notches, int y) {
    return [=](nk_context* c) {
      nk_input_motion(c, CONTENT_X, y);
      nk_input_scroll(c, nk_vec2(0, notches));
    };
  };
  first_row_y(wheel(-1, 300));
  EXPECT_EQ(first_row_y(), 102) << "the wheel outside the list box";

  first_row_y(wheel(-3, CONTENT_Y));  // a tenth of the box per notch, whole pixels
  EXPECT_EQ(first_row_y(), 102 - 9);
  EXPECT_EQ(first_row_y(), 102 - 9) << "kept while nothing happens";

  EXPECT_EQ(list(nullptr, ROWS, "Other").cells[0].y, 102) << "another group, its own offset";
  EXPECT_EQ(first_row_y(), 102 - 9);

  first_row_y(wheel(-1000, CONTENT_Y));
  EXPECT_EQ(first_row_y(), 102 - (CONTENT_H - VISIBLE_H)) << "stops at the last row";
  first_row_y(wheel(1000, CONTENT_Y));
  EXPECT_EQ(first_row_y(), 102);
}

TEST_F(GroupTest, DraggingTheScrollbarCursorScrollsByTheContentItCovers) {
  first_row_y();
  first_row_y([](nk_context* c) { press(c, SCROLLBAR_X, 99); });
  first_row_y([](nk_context* c) { nk_input_motion(c, SCROLLBAR_X, 109); });
  const float moved = (float)(int)(10.0f / VISIBLE_H * CONTENT_H);
  EXPECT_EQ(first_row_y(), 102 - moved);
  first_row_y([](nk_context* c) { nk_input_motion(c, SCROLLBAR_X, 114); });
  EXPECT_EQ(first_row_y(), 102 - (float)(int)(moved + 5.0f / VISIBLE_H * CONTENT_H))
      << "the drag goes on while the button is held";
  first_row_y([](nk_context* c) { release(c, SCROLLBAR_X, 114); });
  float kept = first_row_y([](nk_context* c) { nk_input_motion(c, SCROLLBAR_X, 200); });
  EXPECT_EQ(first_row_y(), kept) << "released: moving no longer scrolls";
  EXPECT_LT(kept, 102 - moved);
}

TEST_F(GroupTest, ClicksOnTheTrackPageByTheBoxHeight) {
  first_row_y();
  first_row_y([](nk_context* c) { press(c, SCROLLBAR_X, 125); });
  EXPECT_EQ(first_row_y([](nk_context* c) { release(c, SCROLLBAR_X, 125); }), 102 - VISIBLE_H);
}

TEST_F(GroupTest, ContentIsClippedToTheBoxThroughScissorsAndRestoredAfter) {
  ListFrame f = list(nullptr);
  ASSERT_TRUE(f.opened);
  EXPECT_EQ(scissors(), (std::vector<Box>{
                            {4, 0, 312, 450},              // window content
                            {9, 98, 292, 33},              // list content
                            {4, 97, 312, 49},              // list border and scrollbar
                            {4, 0, 312, 450},              // back to the window
                            {-8192, -8192, 16384, 16384},  // window end
                        }));
  EXPECT_NE(f.states[0], NK_WIDGET_INVALID);
  for (int i = 1; i < ROWS; ++i) EXPECT_EQ(f.states[i], NK_WIDGET_INVALID) << "row " << i;
  EXPECT_EQ(filled(BUTTON).size(), 2u) << "the button and the first row's X only";
  EXPECT_EQ(filled(SCROLLBAR), (std::vector<Box>{{305, 98, 10, 33}}));
}

TEST_F(GroupTest, NoScrollbarWhileTheContentFits) {
  list(nullptr, 0);
  EXPECT_TRUE(filled(SCROLLBAR).empty());
  list([](nk_context* c) { nk_input_scroll(c, nk_vec2(0, -1)); }, 0);
  EXPECT_TRUE(filled(SCROLLBAR).empty());
}

TEST_F(GroupTest, GroupOutsideTheVisibleWindowIsNotOpened) {
  bool opened = true;
  frame([&] {
    nk_layout_row_dynamic(&ctx, 460, 1);
    opened = nk_group_begin(&ctx, "Below", NK_WINDOW_BORDER);
    if (opened) nk_group_end(&ctx);
    opened = nk_group_begin(&ctx, "Below", NK_WINDOW_BORDER);
    if (opened) nk_group_end(&ctx);
  });
  EXPECT_FALSE(opened);
}

TEST_F(GroupTest, AWheelStepSetInsideTheGroupScrollsThatManyPixelsANotch) {
  const float ROW_PITCH = 34;  // a row of 30 and the spacing
  auto tall_list = [&](float notches) {
    float first = -1;
    frame(
        [&](nk_context* c) {
          nk_input_motion(c, CONTENT_X, 150);
          nk_input_scroll(c, nk_vec2(0, notches));
        },
        [&] {
          nk_layout_row_dynamic(&ctx, 200, 1);
          if (!nk_group_begin(&ctx, "Tall", NK_WINDOW_BORDER)) return;
          nk_ferry_wheel_step(&ctx, ROW_PITCH);
          for (int i = 0; i < 20; ++i) {
            nk_layout_row_dynamic(&ctx, 30, 1);
            struct nk_rect b;
            nk_widget(&b, &ctx);
            if (i == 0) first = b.y;
          }
          nk_group_end(&ctx);
        });
    return first;
  };
  const float top = tall_list(0);
  EXPECT_EQ(tall_list(-1), top);  // the offset applies from the next frame
  EXPECT_EQ(tall_list(-2), top - ROW_PITCH);
  EXPECT_EQ(tall_list(1), top - 3 * ROW_PITCH);
  EXPECT_EQ(tall_list(0), top - 2 * ROW_PITCH);
  // The step lasts for the frame it was set in: another group keeps a tenth of its height.
  first_row_y();
  first_row_y([](nk_context* c) {
    nk_input_motion(c, CONTENT_X, CONTENT_Y);
    nk_input_scroll(c, nk_vec2(0, -1));
  });
  EXPECT_EQ(first_row_y(), 102 - 3);
}

TEST_F(GroupTest, TabToAWidgetOutOfViewScrollsTheListToShowIt) {
  auto keys = [](bool shift) {
    return [=](nk_context* c) {
      if (shift) nk_input_key(c, NK_KEY_SHIFT, 1);
      nk_input_key(c, NK_KEY_TAB, 1);
      nk_input_key(c, NK_KEY_TAB, 0);
      if (shift) nk_input_key(c, NK_KEY_SHIFT, 0);
    };
  };
  first_row_y();
  first_row_y(keys(false));  // the button above the list
  first_row_y(keys(false));  // the first row's X: its last pixel row was hidden
  EXPECT_EQ(first_row_y(), 101);
  first_row_y(keys(false));  // the second row's X, below the box's visible part (98 to 131)
  ListFrame f = list(nullptr);
  // Its row (30 high at 136 before) now ends at the box's bottom edge.
  EXPECT_EQ(f.cells[1].y + f.cells[1].h, 98 + VISIBLE_H);
  EXPECT_NE(f.states[1], NK_WIDGET_INVALID);
  first_row_y(keys(true));  // back to the first row's X, now above the visible part
  EXPECT_EQ(first_row_y(), 98) << "its top at the box's top edge";
  // Without a Tab, the focused row may be scrolled away and stays so.
  first_row_y([](nk_context* c) {
    nk_input_motion(c, CONTENT_X, CONTENT_Y);
    nk_input_scroll(c, nk_vec2(0, -10));
  });
  EXPECT_LT(first_row_y(), 98 - 30);
}
