// One backend per test program, as in the program: a hidden window, its DC, the window's font and
// gdi_init at the window's size (ui/window_style.h). Pixel helpers read the back buffer.
#pragma once
#include <windows.h>

#include "render/gdi.h"
#include "ui/window_style.h"

const unsigned int BUFFER_WIDTH = WINDOW_WIDTH;
const unsigned int BUFFER_HEIGHT = WINDOW_HEIGHT;

struct RenderFixture {
  HWND window;
  HDC window_dc;
  GdiFont* font;
  nk_context* ctx;
};

// Sets the backend up on first use. A failed set-up (no window without an X display) fails the
// calling test with a message instead of hanging.
const RenderFixture* render_fixture();

// A canvas that pushes straight into the frame's command list, with no toolkit clipping.
nk_command_buffer frame_canvas();

// Outside any frame: no clip region, the resting DC pen and brush selected (as gdi_render leaves
// them) and the whole back buffer `color`.
void reset_back_buffer(COLORREF color);

COLORREF pixel(int x, int y);
// How many pixels of the rectangle [x0, x1) x [y0, y1) are exactly `color`.
int count_pixels(int x0, int y0, int x1, int y1, COLORREF color);

inline COLORREF rgb(nk_color c) { return RGB(c.r, c.g, c.b); }
