// Row layout as FerryLink's two screens use it, in the 320x450 window.
#include <cstring>
#include <string>

#include "tests/unit/toolkit/toolkit_fixture.h"

namespace {

const struct nk_color BUTTON = nk_rgb(50, 50, 50);
const struct nk_color WHITE = nk_rgb(255, 255, 255);
const struct nk_color BLACK = nk_rgb(0, 0, 0);

// The QR panel's drawing: one row of 230, modules of the size the bounds allow.
void qr_panel(nk_context* ctx, int side, float* module) {
  nk_layout_row_dynamic(ctx, 230, 1);
  struct nk_rect b;
  if (nk_widget(&b, ctx) == NK_WIDGET_INVALID) return;
  nk_command_buffer* canvas = nk_window_get_canvas(ctx);
  nk_fill_rect(canvas, b, 0, WHITE);
  float m = ((b.w < b.h ? b.w : b.h) - 30) / (float)side;
  float ox = (b.w - side * m) / 2, oy = (b.h - side * m) / 2;
  for (int y = 0; y < side; y += side - 1)
    for (int x = 0; x < side; x += side - 1)
      nk_fill_rect(canvas, nk_rect(b.x + ox + x * m, b.y + oy + y * m, m + 0.1f, m + 0.1f), 0, BLACK);
  *module = m;
}

void idle_screen(nk_context* ctx, const std::vector<std::string>& files) {
  nk_layout_row_dynamic(ctx, 40, 1);
  nk_label(ctx, "FERRYLINK", NK_TEXT_CENTERED);
  nk_layout_row_dynamic(ctx, 45, 1);
  nk_button_label(ctx, "ADD FILES");
  if (files.empty()) {
    nk_layout_row_dynamic(ctx, 150, 1);
    nk_label(ctx, "Drop files", NK_TEXT_CENTERED);
    return;
  }
  if (nk_group_begin(ctx, "FileList", NK_WINDOW_BORDER)) {
    for (const std::string& f : files) {
      nk_layout_row_begin(ctx, NK_STATIC, 30, 2);
      nk_layout_row_push(ctx, 210);
      nk_label(ctx, f.c_str(), NK_TEXT_LEFT);
      nk_layout_row_push(ctx, 35);
      nk_button_label(ctx, "X");
      nk_layout_row_end(ctx);
    }
    nk_group_end(ctx);
  }
  nk_layout_row_dynamic(ctx, 45, 1);
  nk_button_label(ctx, "GENERATE QR");
}

const nk_command_text* text_command(const std::vector<const nk_command*>& texts, const char* prefix) {
  for (const nk_command* c : texts) {
    auto* t = (const nk_command_text*)c;
    if (std::strncmp(t->string, prefix, std::strlen(prefix)) == 0) return t;
  }
  return nullptr;
}

}  // namespace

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

TEST_F(LayoutTest, ServingScreenStacksTitleQrSpaceAndButtonInsideTheWindow) {
  float module = 0;
  nk_bool ended = nk_false;
  frame([&] {
    nk_layout_row_dynamic(&ctx, 30, 1);
    nk_label(&ctx, "Ready", NK_TEXT_CENTERED);
    qr_panel(&ctx, 25, &module);
    nk_layout_row_dynamic(&ctx, 40, 1);
    nk_spacing(&ctx, 1);
    nk_layout_row_dynamic(&ctx, 45, 1);
    ended = nk_button_label(&ctx, "END SESSION");
  });
  EXPECT_FALSE(ended);
  EXPECT_FLOAT_EQ(module, 8.0f);

  std::vector<Box> white = filled(WHITE);
  ASSERT_EQ(white.size(), 1u);
  EXPECT_EQ(white[0], (Box{4, 38, 312, 230}));
  // Modules at the symbol's corners: centred across, 15 pixels of margin above and below.
  EXPECT_EQ(filled(BLACK), (std::vector<Box>{{60, 53, 8, 8}, {252, 53, 8, 8}, {60, 245, 8, 8}, {252, 245, 8, 8}}));
  std::vector<Box> buttons = filled(BUTTON);
  ASSERT_EQ(buttons.size(), 1u);
  const Box& end = buttons[0];
  EXPECT_GE(end.y, 38 + 230 + 40) << "the spacer row lies between the QR code and the button";
  EXPECT_LE(end.y + end.h, WINDOW_H);

  auto* title = text_command(of_type(NK_COMMAND_TEXT), "Ready");
  ASSERT_NE(title, nullptr);
  EXPECT_GE(title->y, 4);
  EXPECT_LE(title->y + FONT_PX, 38);
}

TEST_F(LayoutTest, IdleScreenListBoxTakesANew45RowAndTheRowsDoNotOverlap) {
  std::string long_path = "C:\\Users\\someone\\Documents\\holiday\\pictures\\IMG_0001.jpg";
  frame([&] { idle_screen(&ctx, {long_path, "C:\\b.txt"}); });

  std::vector<Box> buttons = filled(BUTTON);
  ASSERT_EQ(buttons.size(), 3u) << "ADD FILES, the visible X, GENERATE QR";
  EXPECT_EQ(buttons[0], (Box{4, 48, 312, 45}));
  EXPECT_EQ(buttons[1], (Box{223, 102, 35, 30})) << "the X cell after 210 and the spacing";
  EXPECT_EQ(buttons[2], (Box{4, 146, 312, 45}));

  // The list box's border: the cell after the full ADD FILES row, 45 high.
  std::vector<Box> borders;
  for (const nk_command* c : of_type(NK_COMMAND_RECT)) {
    auto* r = (const nk_command_rect*)c;
    if (r->rounding == 0) borders.push_back(Box{(float)r->x, (float)r->y, (float)r->w, (float)r->h});
  }
  ASSERT_EQ(borders.size(), 1u);
  EXPECT_EQ(borders[0], (Box{4, 97, 312, 45}));
  EXPECT_LE(buttons[0].y + buttons[0].h, borders[0].y);
  EXPECT_LE(borders[0].y + borders[0].h, buttons[2].y);

  auto* path = text_command(of_type(NK_COMMAND_TEXT), "C:\\Users");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->x, 9);
  EXPECT_EQ(path->length, 30) << "only the beginning that fits 210 pixels";
  EXPECT_EQ(std::string(path->string), long_path.substr(0, 30));
}

TEST_F(LayoutTest, EmptyIdleScreenCentresTheHintInA150Row) {
  frame([&] { idle_screen(&ctx, {}); });
  auto* hint = text_command(of_type(NK_COMMAND_TEXT), "Drop files");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->x, (int)(4 + (312 - 10 * GLYPH_PX) / 2));
  EXPECT_EQ(hint->y, (int)(97 + 150 / 2 - FONT_PX / 2));
  EXPECT_EQ(filled(BUTTON).size(), 1u) << "no GENERATE QR without files";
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
