/*
 * Builds a single window and drawing backend on the first call to render_fixture and hands the
 * same one to every later caller. The window is never shown; tests draw into the backend's memory
 * DC and read it back pixel by pixel. Because that state is shared, a test has to undo what it
 * changes.
 */
#include "tests/win/render_fixture.h"

#include <gtest/gtest.h>

namespace {

const wchar_t WINDOW_CLASS[] = L"FerryLinkRenderTest";

RenderFixture fixture;
bool ready = false;

bool set_up() {
  WNDCLASSW window_class;
  ZeroMemory(&window_class, sizeof(window_class));
  window_class.style = CS_DBLCLKS;
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = WINDOW_CLASS;
  // The result is not needed: after a failed set-up the next call tries again, and by then the
  // class may already exist.
  RegisterClassW(&window_class);
  fixture.window = CreateWindowExW(0, WINDOW_CLASS, L"render test", WS_OVERLAPPEDWINDOW, 0, 0, (int)BUFFER_WIDTH,
                                   (int)BUFFER_HEIGHT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!fixture.window) return false;
  fixture.window_dc = GetDC(fixture.window);
  fixture.font = gdi_font_create(WINDOW_FONT_FACE, WINDOW_FONT_HEIGHT);
  if (!fixture.window_dc || !fixture.font) return false;
  fixture.ctx = gdi_init(fixture.font, fixture.window_dc, BUFFER_WIDTH, BUFFER_HEIGHT);
  return fixture.ctx != nullptr;
}

}  // namespace

const RenderFixture* render_fixture() {
  if (!ready) ready = set_up();
  EXPECT_TRUE(ready) << "no window or backend: the tests need an X display (DISPLAY, e.g. Xvfb)";
  return ready ? &fixture : nullptr;
}

nk_command_buffer frame_canvas() {
  nk_command_buffer canvas;
  ZeroMemory(&canvas, sizeof(canvas));
  canvas.base = &gdi_backend.ctx.memory;
  // The zeroed clip rectangle is empty, so with clipping on the toolkit would drop the shapes.
  canvas.use_clipping = 0;
  return canvas;
}

void reset_back_buffer(COLORREF color) {
  HDC dc = gdi_backend.memory_dc;
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, GetStockObject(DC_PEN));
  SelectObject(dc, GetStockObject(DC_BRUSH));
  RECT all = {0, 0, (LONG)gdi_backend.width, (LONG)gdi_backend.height};
  SetBkColor(dc, color);
  // An empty string with ETO_OPAQUE fills the rectangle with the background colour, without using
  // the brush.
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
}

// A point outside the bitmap reads as CLR_INVALID, which equals no RGB colour.
COLORREF pixel(int x, int y) { return GetPixel(gdi_backend.memory_dc, x, y); }

int count_pixels(int x0, int y0, int x1, int y1, COLORREF color) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += pixel(x, y) == color ? 1 : 0;
  }
  return n;
}
