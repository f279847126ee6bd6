// The toolkit's row layout in the window: dynamic and static rows, the spacing between
// cells and rows, and widgets past the window's end. The screens' own layout is tested on the
// screens themselves (tests/unit/ui/screens_test.cpp).
#include <string>

#include "tests/unit/toolkit/toolkit_fixture.h"

class LayoutTest : public ToolkitTest {};

TEST_F(LayoutTest, DynamicColumnsShareTheRowAndOverflowStartsTheSameRowAgain) {
  struct Case {
    float height;
    int cols;
    std::vector<Box> expected;  // one more widget than columns: the next row's first
  };
  const Case cases[] = {
      {230, 1, {{4, 4, 312, 230}, {4, 238, 312, 230}}},
      {45, 2, {{4, 4, 154, 45}, {162, 4, 154, 45}, {4, 53, 154, 45}}},
      {30, 3, {{4, 4, 101, 30}, {109, 4, 101, 30}, {214, 4, 101, 30}, {4, 38, 101, 30}}},
  };
  for (const Case& c : cases) {
    std::vector<Box> got;
    frame([&] {
      nk_layout_row_dynamic(&ctx, c.height, c.cols);
      for (size_t i = 0; i < c.expected.size(); ++i) {
        struct nk_rect b;
        nk_widget(&b, &ctx);
        got.push_back(box_of(b));
      }
    });
    EXPECT_EQ(got, c.expected) << "row of " << c.height << " with " << c.cols << " columns";
  }
}

TEST_F(LayoutTest, StaticRowGivesEachCellItsWidthSeparatedBySpacing) {
  std::vector<Box> got;
  frame([&] {
    nk_layout_row_begin(&ctx, NK_STATIC, 30, 2);
    struct nk_rect b;
    nk_layout_row_push(&ctx, 210);
    nk_widget(&b, &ctx);
    got.push_back(box_of(b));
    nk_layout_row_push(&ctx, 35);
    nk_widget(&b, &ctx);
    got.push_back(box_of(b));
    nk_layout_row_end(&ctx);
    nk_layout_row_begin(&ctx, NK_STATIC, 30, 2);
    nk_layout_row_push(&ctx, 210);
    nk_widget(&b, &ctx);
    got.push_back(box_of(b));
  });
  EXPECT_EQ(got, (std::vector<Box>{{4, 4, 210, 30}, {218, 4, 35, 30}, {4, 38, 210, 30}}));
}

TEST_F(LayoutTest, SpacingAndAGroupEachTakeTheNextCellOfTheRowLayoutInUse) {
  struct nk_rect before, after;
  bool opened = false;
  frame([&] {
    nk_layout_row_dynamic(&ctx, 40, 1);
    nk_spacing(&ctx, 1);
    nk_layout_row_dynamic(&ctx, 45, 1);
    nk_widget(&before, &ctx);
    opened = nk_group_begin(&ctx, "Group", NK_WINDOW_BORDER);  // no row of its own
    if (opened) nk_group_end(&ctx);
    nk_widget(&after, &ctx);
  });
  ASSERT_TRUE(opened);
  // A spacing that fills its row opens the next one of the same height, as a widget there would:
  // two rows of 40 before the row of 45.
  EXPECT_EQ(box_of(before), (Box{4, 4 + 2 * (40 + 4), 312, 45}));
  std::vector<Box> borders;
  for (const nk_command* c : of_type(NK_COMMAND_RECT)) {
    auto* r = (const nk_command_rect*)c;
    if (r->rounding == 0) borders.push_back(Box{(float)r->x, (float)r->y, (float)r->w, (float)r->h});
  }
  EXPECT_EQ(borders, std::vector<Box>{(Box{4, 141, 312, 45})}) << "the group's border: the next row of 45";
  EXPECT_EQ(box_of(after), (Box{4, 190, 312, 45}));
}

TEST_F(LayoutTest, LabelsSitCentredOrAtTheLeftOfTheirCellCutToWholeGlyphs) {
  const std::string long_text(40, 'a');  // 280 pixels, more than its cell
  frame([&] {
    nk_layout_row_dynamic(&ctx, 150, 1);
    nk_label(&ctx, "ten glyphs", NK_TEXT_CENTERED);
    nk_layout_row_begin(&ctx, NK_STATIC, 30, 1);
    nk_layout_row_push(&ctx, 210);
    nk_label(&ctx, long_text.c_str(), NK_TEXT_LEFT);
    nk_layout_row_end(&ctx);
  });
  const std::vector<const nk_command*> texts = of_type(NK_COMMAND_TEXT);
  ASSERT_EQ(texts.size(), 2u);
  auto* centred = (const nk_command_text*)texts[0];
  EXPECT_EQ(centred->x, (int)(4 + (312 - 10 * GLYPH_PX) / 2));
  EXPECT_EQ(centred->y, (int)(4 + 150 / 2 - FONT_PX / 2));
  auto* left = (const nk_command_text*)texts[1];
  EXPECT_EQ(left->x, 4);
  EXPECT_EQ(left->length, 30) << "only the beginning that fits 210 pixels";
}

TEST_F(LayoutTest, WidgetEntirelyBelowTheWindowIsInvalidButStillTakesItsRow) {
  enum nk_widget_layout_states states[3];
  struct nk_rect after;
  frame([&] {
    struct nk_rect b;
    nk_layout_row_dynamic(&ctx, 450, 1);
    states[0] = nk_widget(&b, &ctx);
    nk_layout_row_dynamic(&ctx, 230, 1);
    states[1] = nk_widget(&b, &ctx);
    nk_layout_row_dynamic(&ctx, 10, 1);
    states[2] = nk_widget(&after, &ctx);
  });
  EXPECT_EQ(states[0], NK_WIDGET_ROM) << "visible, mouse elsewhere";
  EXPECT_EQ(states[1], NK_WIDGET_INVALID);
  EXPECT_EQ(states[2], NK_WIDGET_INVALID);
  EXPECT_EQ(after.y, 4 + 454 + 234);
}
