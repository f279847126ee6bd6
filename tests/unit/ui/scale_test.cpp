// The window at a display scale: the one place that scales (ui/window_scale.h), and the screens
// drawn, clicked and kept inside the client area at 1.5 and 2.
#include <string.h>

#include <algorithm>
#include <string>

#include "tests/unit/ui/screen_fixture.h"
#include "ui/window_scale.h"

namespace {

const nk_color BUTTON = nk_rgb(50, 50, 50);
const nk_color QR_WHITE = nk_rgb(255, 255, 255);
const nk_color QR_BLACK = nk_rgb(0, 0, 0);

// Where a scale puts what the tests look at, worked out from the sizes written for 96 DPI.
struct ScaledWindow {
  float scale;
  int width, height, font;
  Box add_files, end_session, qr_field, qr_symbol;
  float module;
};

const ScaledWindow SCALES[] = {
    {1.0f, 320, 450, 14, {4, 48, 312, 45}, {4, 360, 312, 45}, {4, 38, 312, 230}, {60, 53, 200, 200}, 8},
    // 67.5 high rows: the toolkit hands out whole pixels. The symbol starts 22.5 below the field.
    {1.5f, 480, 675, 21, {6, 72, 468, 67}, {6, 540, 468, 67}, {6, 57, 468, 345}, {90, 79, 300, 300}, 12},
    {2.0f, 640, 900, 28, {8, 96, 624, 90}, {8, 720, 624, 90}, {8, 76, 624, 460}, {120, 106, 400, 400}, 16},
};

Box extent(const std::vector<Box>& boxes) {
  float left = 1e9f, top = 1e9f, right = -1, bottom = -1;
  for (const Box& b : boxes) {
    left = std::min(left, b.x), top = std::min(top, b.y);
    right = std::max(right, b.x + b.w), bottom = std::max(bottom, b.y + b.h);
  }
  return Box{left, top, right - left, bottom - top};
}

}  // namespace

TEST(WindowScale, DpiGivesTheScaleAndTheScaleTheWholePixelSizes) {
  struct Case {
    unsigned int dpi;
    float scale;
    int width, height, font;
  };
  const Case cases[] = {
      {96, 1.0f, 320, 450, 14},  {144, 1.5f, 480, 675, 21},
      {192, 2.0f, 640, 900, 28}, {120, 1.25f, 400, 563, 18},  // 562.5 and 17.5 round up
      {0, 1.0f, 320, 450, 14},                                // not known: as written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(scale_for_dpi(c.dpi), c.scale);
    EXPECT_EQ(scaled_px(WINDOW_WIDTH, c.scale), c.width);
    EXPECT_EQ(scaled_px(WINDOW_HEIGHT, c.scale), c.height);
    EXPECT_EQ(scaled_px(WINDOW_FONT_HEIGHT, c.scale), c.font);
  }
  // Layout lengths keep their fractions: the rows of a screen add up to the scaled window.
  EXPECT_EQ(scaled(45, 1.5f), 67.5f);
  EXPECT_EQ(scaled(45, 1.0f), 45.0f);
}

TEST(WindowScale, TheStyleIsTheWindowsOneWithEveryLengthScaled) {
  nk_user_font font{};
  nk_context fresh{}, ctx{};
  ASSERT_TRUE(nk_init_default(&fresh, &font));
  window_style_apply(&fresh);
  ASSERT_TRUE(nk_init_default(&ctx, &font));
  // Scale 1 is the window's style as it was, byte for byte, even after another scale.
  set_window_style(&ctx, 2.0f);
  set_window_style(&ctx, 1.0f);
  EXPECT_EQ(memcmp(&ctx.style, &fresh.style, sizeof ctx.style), 0);

  set_window_style(&ctx, 2.0f);
  set_window_style(&ctx, 1.5f);  // not 2 x 1.5
  const nk_style& s = ctx.style;
  EXPECT_EQ(s.font, &font);
  EXPECT_EQ(s.window.padding.x, 6);
  EXPECT_EQ(s.window.padding.y, 6);
  EXPECT_EQ(s.window.spacing.x, 6);
  EXPECT_EQ(s.window.spacing.y, 6);
  EXPECT_EQ(s.window.group_padding.x, 6);
  EXPECT_EQ(s.window.border, 3);
  EXPECT_EQ(s.window.group_border, 1.5f);
  EXPECT_EQ(s.window.scrollbar_size.x, 15);
  EXPECT_EQ(s.window.min_row_height_padding, 12);
  EXPECT_EQ(s.window.header.padding.y, 6);
  EXPECT_EQ(s.button.border, 1.5f);
  EXPECT_EQ(s.button.rounding, 6);
  EXPECT_EQ(s.button.padding.x, 3);
  EXPECT_EQ(s.checkbox.spacing, 6);
  EXPECT_EQ(s.checkbox.padding.x, 3);
  EXPECT_EQ(s.checkbox.border, 1.5f);
  EXPECT_EQ(s.edit.padding.x, 6);
  EXPECT_EQ(s.edit.cursor_size, 6);
  EXPECT_EQ(s.ferry_focus.thickness, 3);
  EXPECT_EQ(s.ferry_focus.inset, 3);
  // Colours are no lengths: the toolkit's, and the window's accent.
  EXPECT_EQ(memcmp(&s.button.normal, &fresh.style.button.normal, sizeof s.button.normal), 0);
  EXPECT_EQ(memcmp(&s.window.background, &fresh.style.window.background, sizeof s.window.background), 0);
  EXPECT_EQ(memcmp(&s.checkbox.cursor_normal, &WINDOW_ACCENT, sizeof WINDOW_ACCENT), 0);
  EXPECT_EQ(memcmp(&s.ferry_focus.ring, &WINDOW_ACCENT, sizeof WINDOW_ACCENT), 0);
  nk_free(&fresh);
  nk_free(&ctx);
}

class ScaledScreenTest : public ScreenTest {
 protected:
  // Everything the frame drew lies inside the client area of `w` x `h`.
  void expect_inside(int w, int h) {
    for (const nk_command* c = nk__begin(&ctx); c; c = nk__next(&ctx, c)) {
      if (c->type == NK_COMMAND_RECT_FILLED) {
        auto* r = (const nk_command_rect_filled*)c;
        EXPECT_TRUE(r->x >= 0 && r->y >= 0 && r->x + r->w <= w && r->y + r->h <= h)
            << Box{(float)r->x, (float)r->y, (float)r->w, (float)r->h};
      } else if (c->type == NK_COMMAND_TEXT) {
        auto* t = (const nk_command_text*)c;
        EXPECT_TRUE(t->x >= 0 && t->y >= 0 && t->x + t->w <= w && t->y + t->h <= h) << t->string;
        EXPECT_EQ(t->height, font.height) << t->string;
      }
    }
  }
};

TEST_F(ScaledScreenTest, TheIdleScreenScalesAndItsButtonsClickWhereTheyAreDrawn) {
  fake_picker.choice = {"C:\\docs\\a.txt"};
  for (const ScaledWindow& w : SCALES) {
    SCOPED_TRACE(w.scale);
    session_free_files(&session);
    ASSERT_EQ(session_alloc_files(&session), 0);
    fake_picker.calls = 0;
    use_scale(w.scale);
    frame([](nk_context* c) { nk_input_motion(c, 0, 0); });  // over no button: none lit
    EXPECT_EQ(font.height, w.font);
    EXPECT_EQ(filled(BUTTON).front(), w.add_files);
    expect_inside(w.width, w.height);
    // The hint stays centred across the scaled window.
    const DrawnText hint = texts()[2];
    EXPECT_NEAR(hint.rect.x + hint.rect.w / 2, w.width / 2.0f, 1);

    ASSERT_TRUE(click(text->add_files));
    EXPECT_EQ(fake_picker.calls, 1);
    frame();
    EXPECT_EQ(text_strings().back(), text->generate_qr);
    expect_inside(w.width, w.height);
    ASSERT_TRUE(click("X"));
    EXPECT_EQ(session.file_count, 0);
  }
}

TEST_F(ScaledScreenTest, TheServingScreenScalesTheQrCodeToWholeModulesAndEndSessionClicks) {
  session.serving = 1;
  size_t modules = 0;
  for (const ScaledWindow& w : SCALES) {
    SCOPED_TRACE(w.scale);
    use_scale(w.scale);
    frame();
    EXPECT_EQ(filled(QR_WHITE), std::vector<Box>{w.qr_field});
    const std::vector<Box> black = filled(QR_BLACK);
    EXPECT_EQ(extent(black), w.qr_symbol);
    for (const Box& b : black) ASSERT_TRUE(b.w == w.module && b.h == w.module) << b;
    if (modules == 0) modules = black.size();
    EXPECT_EQ(black.size(), modules) << "the same symbol at every scale";
    const std::vector<Box> buttons = filled(BUTTON);
    ASSERT_EQ(buttons.size(), 2u) << "the list's button beside the title, and END SESSION";
    EXPECT_EQ(buttons.back(), w.end_session);
    expect_inside(w.width, w.height);
  }
  ASSERT_TRUE(click(text->end_session));
  EXPECT_EQ(session.running.load(), 0);
}

TEST_F(ScaledScreenTest, AtOneTwentyFiveTheServingListFitsWhereTheQrCodeWasAndTheWindowFitsA1366By768Screen) {
  const float s = 1.25f;
  const int width = scaled_px(WINDOW_WIDTH, s), height = scaled_px(SERVING_WINDOW_HEIGHT, s);
  // A fixed-size window's caption and borders at 125 %, and the taskbar's height there: what the
  // screen's 768 rows leave the client area.
  const int CAPTION_AND_BORDERS = 40, TASKBAR = 50;
  EXPECT_LE(height + CAPTION_AND_BORDERS, 768 - TASKBAR);
  use_scale(s);
  rows = new MessageRows;
  message_rows_init(rows);
  for (int i = 0; i < 12; i++) {
    const std::string folder = i == 0 ? "Vacaciones" : i == 1 ? "Escritorio" : "Varios";
    const std::string name = i < 2 ? "foto.jpg" : "foto " + std::to_string(i) + ".jpg";
    const std::string path = "C:\\Fotos\\" + folder + "\\" + name;
    ASSERT_EQ(session_add_path(&session, path.c_str(), 1000 * i), 0);
    session.transfers.files[i].taken.store(1);
  }
  session.serving = 1;
  frame();
  const std::vector<Box> qr_buttons = filled(BUTTON);
  const DrawnText end_before = *drawn(text->end_session);
  ASSERT_TRUE(click("Files (12)"));
  ASSERT_TRUE(click(text->end_when_taken));
  frame();
  ASSERT_NE(drawn("Ending in 10 s"), nullptr);
  ASSERT_NE(drawn("Vacaciones"), nullptr);
  expect_inside(width, height);
  // The list takes the QR code's place and no more: END SESSION and the rows under it stay put.
  const std::vector<Box> buttons = filled(BUTTON);
  ASSERT_GE(buttons.size(), 2u);
  EXPECT_EQ(buttons[0], qr_buttons[0]) << "the list's button, now saying QR code";
  EXPECT_EQ(box_of(drawn(text->end_session)->rect), box_of(end_before.rect));
  const DrawnText* check = drawn(text->end_when_taken);
  ASSERT_NE(check, nullptr);
  EXPECT_LE(check->rect.y + check->rect.h, scaled(38 + 230, s)) << "within the QR code's row";
  EXPECT_GE(drawn("QR code")->rect.y, 0);
  EXPECT_LE(drawn("QR code")->rect.x + drawn("QR code")->rect.w, width - 5);

  // In Spanish the check box's label is wider than the row: it takes a second line, whole.
  text = &TEXT_ES;
  frame();
  expect_inside(width, height);
  const std::vector<DrawnText> drawn_texts = texts();
  const auto first = std::find_if(drawn_texts.begin(), drawn_texts.end(),
                                  [](const DrawnText& t) { return t.text.rfind("Terminar", 0) == 0; });
  ASSERT_TRUE(first != drawn_texts.end() && first + 1 != drawn_texts.end());
  const DrawnText* second = &*(first + 1);
  EXPECT_EQ(first->text + " " + second->text, text->end_when_taken);
  EXPECT_EQ(second->rect.y, first->rect.y + font.height);
  EXPECT_LE(second->rect.y + second->rect.h, scaled(38 + 230, s)) << "within the QR code's row";
}
