// The GDI font behind the toolkit's font interface: set-up, measuring UTF-8 as UTF-16, drawing,
// and releasing a font that DCs still hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/render_fixture.h"

namespace {

const COLORREF BLACK = RGB(0, 0, 0);

// The yardstick for the width tests: asks GDI itself, with whatever font is selected in dc, so no
// test depends on the pixel sizes of one machine's fonts. A failed call gives -1.
float gdi_width(HDC dc, const std::wstring& text) {
  SIZE size;
  if (!GetTextExtentPoint32W(dc, text.c_str(), (int)text.size(), &size)) return -1;
  return (float)size.cx;
}

TEST(Font, InitHandsTheGdiFontToTheToolkit) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  TEXTMETRICW metrics;
  ASSERT_TRUE(GetTextMetricsW(f->font->dc, &metrics));
  EXPECT_EQ(f->font->height, metrics.tmHeight);
  EXPECT_GE(f->font->height, WINDOW_FONT_HEIGHT) << "a positive height asks for the cell height";
  // The width callback receives only this handle, so it has to lead back to the GdiFont that owns
  // the DC.
  EXPECT_EQ(f->font->user_font.userdata.ptr, f->font);
  EXPECT_EQ(f->font->user_font.height, (float)f->font->height);
  EXPECT_EQ(f->font->user_font.width, gdi_font_width);
  // Addresses are compared: the style must point at the font's own user_font, not at a copy of it.
  EXPECT_EQ(gdi_backend.ctx.style.font, &f->font->user_font);
  EXPECT_EQ(GetCurrentObject(f->font->dc, OBJ_FONT), f->font->hfont);
}

struct WidthCase {
  const char* name;
  std::string utf8;
  std::wstring utf16;  // what must reach GDI
};

TEST(Font, WidthMeasuresTheUtf16FormOfTheWholeText) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  const WidthCase cases[] = {
      {"plain", "FerryLink", L"FerryLink"},
      {"two-byte letter",
       "A\xC3\x91"
       "ADIR ARCHIVOS",
       L"A\u00D1ADIR ARCHIVOS"},
      {"surrogate pair", "x\xF0\x9F\x98\x80y", L"x\U0001F600y"},
      {"longer than the stack buffer", std::string(600, 'W') + "\xC3\x91", std::wstring(600, L'W') + L"\u00D1"},
      {"empty", "", L""},
  };
  // The UTF-8 literal is split after \x91 because a hex escape would swallow the A and D that
  // follow as further digits. These two sizes prove the split worked: the accented letter takes
  // two bytes but one UTF-16 unit, hence 16 against 15.
  ASSERT_EQ(cases[1].utf8.size(), 16u);
  ASSERT_EQ(cases[1].utf16.size(), 15u);
  for (const WidthCase& c : cases) {
    // The height passed is 99 here and 14 in later tests, yet the expected width depends only on
    // the font selected in the DC.
    const float width = gdi_font_width(nk_handle_ptr(f->font), 99.0f, c.utf8.data(), (int)c.utf8.size());
    EXPECT_EQ(width, gdi_width(f->font->dc, c.utf16)) << c.name;
    // Both sides give -1 when GDI fails and would then compare equal, so a text with characters
    // must also measure above zero.
    if (!c.utf16.empty()) {
      EXPECT_GT(width, 0.0f) << c.name;
    }
  }
}

TEST(Font, WidthsTakenAgainAreEachTextsOwnWhenMoreTextsThanKeptShareTheSlots) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  // Texts of one length and of many, more of them than slots, each measured twice in turn.
  std::vector<std::string> texts;
  // The number at the end makes each text unique even where lengths agree: i = 10 and i = 50 both
  // give 13 characters that differ only in their digits. A slot matched by length alone would
  // return another text's width.
  for (int i = 0; i < 3 * FONT_WIDTHS_KEPT; i++) texts.push_back(std::string(1 + i % 40, 'i') + std::to_string(i));
  texts.push_back(std::string(FONT_WIDTH_TEXT_MAX + 10, 'W'));  // too long to keep
  for (int round = 0; round < 2; round++)
    for (const std::string& t : texts) {
      // Widening byte by byte is a valid conversion only because these texts are plain ASCII.
      const std::wstring wide(t.begin(), t.end());
      ASSERT_EQ(gdi_font_width(nk_handle_ptr(f->font), 14, t.data(), (int)t.size()), gdi_width(f->font->dc, wide))
          << t << " in round " << round;
    }
}

TEST(Font, WidthOfNothingIsZeroAndOfAnUnmeasurableFontMinusOne) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  EXPECT_EQ(gdi_font_width(nk_handle_ptr(f->font), 14, nullptr, 3), 0.0f);
  EXPECT_EQ(gdi_font_width(nk_handle_ptr(nullptr), 14, "abc", 3), 0.0f);
  // A shallow copy that shares the fixture's GDI objects: only its dc is cleared, so the real font
  // keeps working, and the copy must not be passed to gdi_font_destroy.
  GdiFont broken = *f->font;
  broken.dc = nullptr;  // GDI cannot measure without a DC
  EXPECT_EQ(gdi_font_width(nk_handle_ptr(&broken), 14, "abc", 3), -1.0f);
}

TEST(Text, EmptyTextDrawsNothingAndLeavesTheDcAlone) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  reset_back_buffer(BLACK);
  HDC dc = gdi_backend.memory_dc;
  // Mode, colour and font are set to values that drawing would replace, so that a call which
  // touches the DC before checking its arguments shows up below.
  SetBkMode(dc, OPAQUE);
  SetTextColor(dc, RGB(1, 2, 3));
  HGDIOBJ system_font = GetStockObject(SYSTEM_FONT);
  SelectObject(dc, system_font);
  // Each of the three calls lacks one thing: the length, the text, the font.
  gdi_draw_text(dc, 10, 10, 100, 20, "abc", 0, f->font, nk_rgb(0, 0, 0), nk_rgb(255, 255, 255));
  gdi_draw_text(dc, 10, 10, 100, 20, nullptr, 3, f->font, nk_rgb(0, 0, 0), nk_rgb(255, 255, 255));
  gdi_draw_text(dc, 10, 10, 100, 20, "abc", 3, nullptr, nk_rgb(0, 0, 0), nk_rgb(255, 255, 255));
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), system_font);
  EXPECT_EQ(count_pixels(0, 0, 150, 40, BLACK), 150 * 40);
}

TEST(Text, GlyphsOverAFilledRectangleLeaveItVisibleBetweenThem) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  reset_back_buffer(BLACK);
  const nk_color fill = nk_rgb(0, 0, 200), background = nk_rgb(200, 0, 0);
  const nk_color foreground = nk_rgb(255, 255, 255);
  nk_command_buffer canvas = frame_canvas();
  nk_fill_rect(&canvas, nk_rect(10, 10, 200, 30), 0, fill);
  nk_draw_text(&canvas, nk_rect(20, 15, 180, 20), "WIDE TEXT", 9, &f->font->user_font, background, foreground);
  gdi_render(nk_rgb(0, 0, 0));
  // The counted region is the filled rectangle itself, 200 x 30 = 6000 pixels, of which more than
  // 3000 must keep the fill. A text box painted with its background would show as red pixels, and
  // none are allowed.
  const int area = 200 * 30;
  EXPECT_EQ(count_pixels(10, 10, 210, 40, rgb(background)), 0);
  EXPECT_GT(count_pixels(10, 10, 210, 40, rgb(foreground)), 20);
  EXPECT_GT(count_pixels(10, 10, 210, 40, rgb(fill)), area / 2);
  EXPECT_EQ(GetBkMode(gdi_backend.memory_dc), TRANSPARENT);
  EXPECT_EQ(GetCurrentObject(gdi_backend.memory_dc, OBJ_FONT), f->font->hfont);
}

TEST(Font, DestroyDeletesTheFontAlthoughTheBackBufferStillHoldsIt) {
  ASSERT_TRUE(render_fixture());
  GdiFont* font = gdi_font_create("Arial", 20);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->user_font.width, nullptr) << "filled only by gdi_init or gdi_set_font";
  HDC dc = gdi_backend.memory_dc;
  // Drawing is what selects the font into the back buffer's DC, the state this test needs; the
  // assertion below confirms it.
  gdi_draw_text(dc, 0, 0, 50, 20, "a", 1, font, nk_rgb(0, 0, 0), nk_rgb(255, 255, 255));
  // Copied beforehand, since font must not be read once it is destroyed.
  HFONT hfont = font->hfont;
  ASSERT_EQ(GetCurrentObject(dc, OBJ_FONT), hfont);
  gdi_font_destroy(font);
  // GetObjectType gives 0 for a handle that no longer names a GDI object.
  EXPECT_EQ(GetObjectType(hfont), 0u) << "a font still selected is not deleted";
  EXPECT_NE(GetCurrentObject(dc, OBJ_FONT), hfont);
  gdi_font_destroy(nullptr);
}

}  // namespace
