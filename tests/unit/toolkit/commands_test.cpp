// The frame's command list: what each canvas push records, in order, and what
// clipping and nk_clear do to it.
#include <cmath>
#include <cstring>

#include "tests/unit/toolkit/toolkit_fixture.h"

// The values the backend and the screens are written against.
static_assert(NK_COMMAND_NOP == 0 && NK_COMMAND_SCISSOR == 1 && NK_COMMAND_TEXT == 16 && NK_COMMAND_IMAGE == 17 &&
                  NK_COMMAND_CUSTOM == 18,
              "command types");
static_assert(NK_WINDOW_BORDER == 1 && NK_WINDOW_NO_SCROLLBAR == 32 && NK_WINDOW_TITLE == 64, "window flags");
static_assert(NK_DYNAMIC == 0 && NK_STATIC == 1, "layout formats");
// Each alignment is a sum of bits: 16 centres the text vertically, and 1, 2 or 4 puts it at the
// left, the middle or the right, so left is 16 + 1 = 17.
static_assert(NK_TEXT_LEFT == 17 && NK_TEXT_CENTERED == 18 && NK_TEXT_RIGHT == 20, "alignments");
static_assert(NK_BUTTON_DOUBLE == 3 && NK_BUTTON_X1 == 4 && NK_BUTTON_X2 == 5 && NK_BUTTON_MAX == 6,
              "six mouse buttons");
static_assert(NK_KEY_COPY == 7 && NK_KEY_PASTE == 9 && NK_KEY_TEXT_INSERT_MODE == 14 && NK_KEY_SCROLL_UP == 29 &&
                  NK_KEY_MAX == 30,
              "thirty keys");
static_assert(NK_WIDGET_INVALID == 0 && NK_WIDGET_VALID == 1 && NK_WIDGET_ROM == 2, "widget states");

namespace {

// The two differ in alpha as well as hue, so a record that loses or forces the alpha fails the
// comparison in same().
const struct nk_color RED = nk_rgba(255, 0, 0, 255);
const struct nk_color BLUE = nk_rgba(0, 0, 255, 128);

bool same(struct nk_color a, struct nk_color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Does nothing, as the records are only inspected here, not played back: the test needs just an
// address to find again in the record.
void custom_draw(void*, short, short, unsigned short, unsigned short, nk_handle) {}

}  // namespace

// Runs a body of canvas pushes inside one window frame and hands back the records it left. They
// lead into the context's own command memory, so they must be read before the next frame or
// nk_clear.
class CommandsTest : public ToolkitTest {
 protected:
  // The records pushed by body, without the window's own ones around them.
  std::vector<const nk_command*> pushed(const std::function<void(nk_command_buffer*)>& body) {
    size_t before = 0;
    frame([&] {
      // Counted inside the frame, after the window has recorded its own opening commands, so that
      // the body's records start at this index.
      before = commands().size();
      body(nk_window_get_canvas(&ctx));
    });
    // Listed afresh once the frame is over: the command memory may move as it grows, so only the
    // count is carried across the body, not pointers.
    std::vector<const nk_command*> all = commands();
    // The last record is left out because closing the window adds one after the body's.
    return std::vector<const nk_command*>(all.begin() + (long)before, all.end() - 1);
  }
};

TEST_F(CommandsTest, EveryPushYieldsItsRecordInOrder) {
  static char image_pixels[4];
  struct nk_image img = {nk_handle_ptr(image_pixels), 4, 4, {0, 0, 4, 4}};
  // Five points as x, y pairs, the last being (9, 10). The polyline below takes only the first
  // three, ending at (5, 6).
  const float poly[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  auto cmds = pushed([&](nk_command_buffer* b) {
    // Pushed first and wide enough to overlap every shape after it, since a shape wholly outside
    // the scissor would leave no record.
    nk_push_scissor(b, nk_rect(1, 2, 300, 400));
    nk_stroke_line(b, 10, 11, 12, 13, 2, RED);
    nk_stroke_curve(b, 1, 2, 3, 4, 5, 6, 7, 8, 1, RED);
    nk_stroke_rect(b, nk_rect(5, 6, 7, 8), 4, 3, RED);
    // The fractions show the conversion to whole pixels: x 5.9 is recorded as 5 and height 8.1 as
    // 8.
    nk_fill_rect(b, nk_rect(5.9f, 6, 7, 8.1f), 0, BLUE);
    nk_fill_rect_multi_color(b, nk_rect(1, 1, 9, 9), RED, BLUE, RED, BLUE);
    nk_stroke_circle(b, nk_rect(20, 21, 22, 23), 1, RED);
    nk_fill_circle(b, nk_rect(20, 21, 22, 23), BLUE);
    nk_stroke_arc(b, 50, 51, 10, 0.5f, 1.5f, 2, RED);
    nk_fill_arc(b, 50, 51, 10, 0.5f, 1.5f, BLUE);
    nk_stroke_triangle(b, 1, 2, 3, 4, 5, 6, 1, RED);
    nk_fill_triangle(b, 1, 2, 3, 4, 5, 6, BLUE);
    nk_stroke_polygon(b, poly, 5, 1, RED);
    nk_fill_polygon(b, poly, 5, BLUE);
    nk_stroke_polyline(b, poly, 3, 2, RED);
    // The length is in bytes: the é takes two, so five letters make 6. The background colour comes
    // before the foreground one.
    nk_draw_text(b, nk_rect(30, 31, 100, 14), "héllo", 6, &font, BLUE, RED);
    nk_draw_image(b, nk_rect(40, 41, 42, 43), &img, RED);
    nk_push_custom(b, nk_rect(60, 61, 62, 63), custom_draw, nk_handle_id(7));
  });
  ASSERT_EQ(cmds.size(), 18u);
  // The pushes above follow the order of the command types, which run from 1 (scissor) to 18
  // (custom). Record i is thus of type i + 1, and the text, type 16, is cmds[15].
  for (size_t i = 0; i < cmds.size(); ++i) EXPECT_EQ(cmds[i]->type, (nk_command_type)(i + 1)) << "record " << i;

  auto* sc = (const nk_command_scissor*)cmds[0];
  EXPECT_EQ((Box{(float)sc->x, (float)sc->y, (float)sc->w, (float)sc->h}), (Box{1, 2, 300, 400}));
  auto* line = (const nk_command_line*)cmds[1];
  EXPECT_EQ(line->begin.x, 10);
  EXPECT_EQ(line->end.y, 13);
  EXPECT_EQ(line->line_thickness, 2);
  auto* curve = (const nk_command_curve*)cmds[2];
  EXPECT_EQ(curve->ctrl[0].x, 3);
  EXPECT_EQ(curve->ctrl[1].y, 6);
  EXPECT_EQ(curve->end.x, 7);
  auto* rect = (const nk_command_rect*)cmds[3];
  EXPECT_EQ(rect->rounding, 4);
  EXPECT_EQ(rect->line_thickness, 3);
  auto* fill = (const nk_command_rect_filled*)cmds[4];
  EXPECT_EQ(fill->x, 5) << "positions truncate";
  EXPECT_EQ(fill->h, 8);
  EXPECT_TRUE(same(fill->color, BLUE));
  auto* multi = (const nk_command_rect_multi_color*)cmds[5];
  EXPECT_TRUE(same(multi->left, RED) && same(multi->top, BLUE) && same(multi->right, RED) && same(multi->bottom, BLUE));
  auto* circle = (const nk_command_circle*)cmds[6];
  EXPECT_EQ(circle->w, 22);
  auto* arc = (const nk_command_arc*)cmds[8];
  EXPECT_EQ(arc->r, 10);
  EXPECT_FLOAT_EQ(arc->a[0], 0.5f);
  EXPECT_FLOAT_EQ(arc->a[1], 1.5f);
  auto* tri = (const nk_command_triangle_filled*)cmds[11];
  EXPECT_EQ(tri->c.x, 5);
  auto* polygon = (const nk_command_polygon*)cmds[12];
  ASSERT_EQ(polygon->point_count, 5);
  EXPECT_EQ(polygon->points[4].x, 9);
  EXPECT_EQ(polygon->points[4].y, 10);
  auto* polyline = (const nk_command_polyline*)cmds[14];
  EXPECT_EQ(polyline->point_count, 3);
  EXPECT_EQ(polyline->points[2].y, 6);
  auto* text = (const nk_command_text*)cmds[15];
  EXPECT_EQ(text->length, 6);
  // Comparing as a C string also checks that the record ends its copy with a zero after the 6
  // bytes.
  EXPECT_STREQ(text->string, "héllo");
  EXPECT_EQ(text->font, &font);
  EXPECT_FLOAT_EQ(text->height, FONT_PX);
  EXPECT_TRUE(same(text->foreground, RED) && same(text->background, BLUE));
  auto* image = (const nk_command_image*)cmds[16];
  EXPECT_EQ(image->img.handle.ptr, (void*)image_pixels);
  EXPECT_EQ(image->img.region[2], 4);
  auto* custom = (const nk_command_custom*)cmds[17];
  EXPECT_EQ(custom->callback, &custom_draw);
  EXPECT_EQ(custom->callback_data.id, 7);
}

TEST_F(CommandsTest, PushesOutsideTheScissorOrWithNothingToDrawAreDropped) {
  auto cmds = pushed([&](nk_command_buffer* b) {
    nk_push_scissor(b, nk_rect(0, 0, 10, 10));
    nk_fill_rect(b, nk_rect(20, 20, 5, 5), 0, RED);                // outside
    nk_fill_rect(b, nk_rect(5, 5, 10, 10), 0, RED);                // overlaps: kept
    nk_fill_rect(b, nk_rect(5, 5, 0, 10), 0, RED);                 // empty
    nk_fill_rect(b, nk_rect(5, 5, 1, 1), 0, nk_rgba(1, 2, 3, 0));  // invisible
    nk_stroke_line(b, 1, 1, 2, 2, 0, RED);                         // no thickness
    nk_draw_text(b, nk_rect(30, 30, 50, 14), "far", 3, &font, RED, RED);
  });
  // The scissor's own record and the one overlapping rectangle. The text is dropped for its place,
  // as it starts at (30, 30), beyond the 10 x 10 scissor.
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[1]->type, NK_COMMAND_RECT_FILLED);
  EXPECT_EQ(((const nk_command_rect_filled*)cmds[1])->x, 5);
}

TEST_F(CommandsTest, TextIsCutToWholeGlyphsThatFitItsBox) {
  // "añb": a (7), ñ (2 bytes, 14), b (7); a box of 22 holds a and ñ only.
  auto cmds = pushed([&](nk_command_buffer* b) {
    // 7 + 14 = 21 fits in 22 and b would make 28, so 3 bytes stay. The literal is split because a
    // b straight after \xB1 would be read as another hex digit of the escape.
    nk_draw_text(b, nk_rect(0, 0, 22, 14),
                 "a\xC3\xB1"
                 "b",
                 4, &font, RED, RED);
    nk_draw_text(b, nk_rect(0, 0, 6, 14), "ab", 2, &font, RED, RED);
  });
  ASSERT_EQ(cmds.size(), 1u) << "nothing fits 6 pixels";
  auto* text = (const nk_command_text*)cmds[0];
  EXPECT_EQ(text->length, 3);
  EXPECT_STREQ(text->string, "a\xC3\xB1");
}

TEST_F(CommandsTest, ManyCommandsSurviveGrowthAndClearEmptiesTheList) {
  const int count = 20000;  // far past the first allocation
  auto cmds = pushed([&](nk_command_buffer* b) {
    // x runs from 10 to 309 and starts over, so the rectangles stay within the window and none is
    // clipped away. The last has i = 19999, and 19999 % 300 = 199 puts it at 209.
    for (int i = 0; i < count; ++i) nk_fill_rect(b, nk_rect((float)(10 + i % 300), 1, 1, 1), 0, RED);
  });
  ASSERT_EQ(cmds.size(), (size_t)count);
  EXPECT_EQ(((const nk_command_rect_filled*)cmds[0])->x, 10);
  EXPECT_EQ(((const nk_command_rect_filled*)cmds[count - 1])->x, 10 + (count - 1) % 300);
  // Only after the records have been read, since clearing gives up the memory they lie in.
  nk_clear(&ctx);
  EXPECT_EQ(nk__begin(&ctx), nullptr);
}

// The window tells an unchanged frame by its bytes: the same drawing must be the same bytes,
// whatever earlier frames left in the alignment gaps between records.
TEST_F(CommandsTest, TheSameFrameIsTheSameBytesWhateverEarlierFramesLeftBehind) {
  // A second context with its own memory but the same font, so the font pointer kept in each text
  // record does not differ between the two.
  nk_context other{};
  ASSERT_TRUE(nk_init_default(&other, &font));
  auto draw = [](nk_context* c, const char* label) {
    nk_clear(c);
    if (nk_begin(c, "FerryLink", nk_rect(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT), NK_WINDOW_NO_SCROLLBAR)) {
      nk_layout_row_dynamic(c, 30, 1);
      nk_label(c, label, NK_TEXT_LEFT);
      nk_button_label(c, "OK");
    }
    nk_end(c);
  };
  draw(&ctx, "a");
  // The longer text pushes the records after it further along, so old bytes lie in other places
  // than in ctx when both then draw "b".
  draw(&other, "a label long enough to leave its bytes where the next frame has gaps");
  draw(&ctx, "b");
  draw(&other, "b");
  // The sizes must agree first: memcmp takes its length from ctx alone.
  ASSERT_EQ(ctx.memory.allocated, other.memory.allocated);
  EXPECT_EQ(std::memcmp(ctx.memory.memory, other.memory.memory, ctx.memory.allocated), 0);
  nk_free(&other);
}

TEST(ValueHelpers, ColoursClampAndTrigIsSinglePrecision) {
  // Channels are held to 0 to 255, so 300 becomes 255 and -5 becomes 0. With no alpha given, the
  // colour is opaque.
  struct nk_color c = nk_rgb(300, -5, 128);
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 0);
  EXPECT_EQ(c.b, 128);
  EXPECT_EQ(c.a, 255);
  EXPECT_EQ(nk_rgba(1, 2, 3, 4).a, 4);
  // Covers a negative angle, zero, about a quarter and a half turn, and nearly a full one.
  for (float x : {-3.0f, 0.0f, 0.5f, 1.5707964f, 3.1415927f, 6.0f}) {
    EXPECT_NEAR(nk_sin(x), std::sin(x), 1e-6);
    EXPECT_NEAR(nk_cos(x), std::cos(x), 1e-6);
  }
  int target = 0;
  EXPECT_EQ(nk_handle_ptr(&target).ptr, (void*)&target);
}
