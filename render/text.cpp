// The GDI font behind the toolkit's font interface: creation, measuring and text commands.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "platform/utf16.h"
#include "render/gdi.h"

namespace {

// UTF-16 units converted on the stack; a longer text goes to the heap instead of being cut.
constexpr int TEXT_STACK_UNITS = 256;

// The UTF-16 form of one text for the length of one GDI call.
struct WideText {
  wchar_t stack[TEXT_STACK_UNITS];
  wchar_t* units;  // stack, or a heap block that wide_text_release frees
  int count;
};

// false only when a long text's heap buffer cannot be had.
bool wide_text_from_utf8(WideText* wide, const char* text, int length) {
  wide->units = wide->stack;
  const size_t bytes = length > 0 ? (size_t)length : 0;
  wide->count = (int)utf8_to_wide(text, bytes, nullptr);
  if (wide->count == 0) return true;
  if (wide->count > TEXT_STACK_UNITS) {
    wide->units = (wchar_t*)malloc(sizeof(wchar_t) * (size_t)wide->count);
    if (!wide->units) {
      wide->units = wide->stack;
      wide->count = 0;
      return false;
    }
  }
  utf8_to_wide(text, bytes, wide->units);
  return true;
}

void wide_text_release(WideText* wide) {
  if (wide->units != wide->stack) free(wide->units);
  wide->units = wide->stack;
}

// The slot of `font->widths` where a text's width is kept: FNV-1a of its bytes.
GdiTextWidth* width_slot(GdiFont* font, const char* text, int length) {
  uint32_t hash = 2166136261u;
  for (int i = 0; i < length; i++) hash = (hash ^ (unsigned char)text[i]) * 16777619u;
  return &font->widths[hash % FONT_WIDTHS_KEPT];
}

// A DC's font can only be deleted once no DC has it selected.
void deselect_font(HDC dc, HFONT font) {
  if (dc && GetCurrentObject(dc, OBJ_FONT) == font) SelectObject(dc, GetStockObject(SYSTEM_FONT));
}

}  // namespace

GdiFont* gdi_font_create(const char* face, int height) {
  GdiFont* font = (GdiFont*)calloc(1, sizeof(GdiFont));
  if (!font) return nullptr;
  font->dc = CreateCompatibleDC(nullptr);
  // A positive height asks for the cell height, not the character height.
  font->hfont = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
  SelectObject(font->dc, font->hfont);
  TEXTMETRICW metrics;
  ZeroMemory(&metrics, sizeof(metrics));
  GetTextMetricsW(font->dc, &metrics);
  font->height = metrics.tmHeight;
  return font;
}

float gdi_font_width(nk_handle handle, float height, const char* text, int length) {
  (void)height;
  GdiFont* font = (GdiFont*)handle.ptr;
  if (!font || !text) return 0;
  GdiTextWidth* kept = length > 0 && length <= FONT_WIDTH_TEXT_MAX ? width_slot(font, text, length) : nullptr;
  if (kept && kept->length == length && memcmp(kept->text, text, (size_t)length) == 0) return kept->width;
  WideText wide;
  if (!wide_text_from_utf8(&wide, text, length)) return -1;
  SIZE size;
  const BOOL measured = GetTextExtentPoint32W(font->dc, wide.units, wide.count, &size);
  wide_text_release(&wide);
  if (!measured) return -1;
  if (kept) {
    kept->length = length;
    kept->width = (float)size.cx;
    memcpy(kept->text, text, (size_t)length);
  }
  return (float)size.cx;
}

void gdi_font_destroy(GdiFont* font) {
  if (!font) return;
  deselect_font(font->dc, font->hfont);
  deselect_font(gdi_backend.memory_dc, font->hfont);
  DeleteObject(font->hfont);
  DeleteDC(font->dc);
  free(font);
}

void gdi_draw_text(HDC dc, short x, short y, unsigned short w, unsigned short h, const char* text, int length,
                   GdiFont* font, nk_color background, nk_color foreground) {
  (void)w;
  (void)h;
  (void)background;
  if (!text || !font || length == 0) return;
  WideText wide;
  if (!wide_text_from_utf8(&wide, text, length)) return;
  // Transparent mode paints only the glyphs, so whatever lies under the text shows through.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, gdi_color(foreground));
  SelectObject(dc, font->hfont);
  ExtTextOutW(dc, x, y, 0, nullptr, wide.units, (UINT)wide.count, nullptr);
  wide_text_release(&wide);
}
