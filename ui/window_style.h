// The window's fixed look: its client area, its font, the colour the back buffer is cleared to
// and the program's accent over the toolkit's default theme. The window, the screens laid out in
// it, the frame benchmark and the tests take them from here.
#pragma once
#include "toolkit/nk.h"

const int WINDOW_WIDTH = 320;   // client area, pixels
const int WINDOW_HEIGHT = 450;  // the idle screen's
// The serving screen's: the private share's check box and the rows of texts passed both ways
// under the rest. At 125 % it still fits the work area of a 1366 x 768 screen with its caption.
const int SERVING_WINDOW_HEIGHT = 533;
const char WINDOW_FONT_FACE[] = "Arial";
const int WINDOW_FONT_HEIGHT = 14;  // cell height, pixels
const struct nk_color WINDOW_BACKGROUND = {28, 28, 30, 255};
// The phone page's accent (PAGE_ACCENT in server/page_colors.h), and lighter under the mouse.
const struct nk_color WINDOW_ACCENT = {10, 132, 255, 255};
const struct nk_color WINDOW_ACCENT_HOVER = {64, 160, 255, 255};
const struct nk_color WINDOW_TICK = {255, 255, 255, 255};
const struct nk_color WINDOW_MUTED = {120, 120, 120, 255};  // placeholders and "nothing yet" lines

// The client area's height (at scale 1) of the idle screen (`serving` 0) or the serving screen.
inline int window_height(int serving) { return serving ? SERVING_WINDOW_HEIGHT : WINDOW_HEIGHT; }

// The program's colours on a new context: a ticked check box filled in the accent with a white
// tick, the keyboard focus ring in the accent, and the lines in the accent or muted. The screens
// take these from the style, never from the constants, so that high contrast can replace them.
inline void window_style_apply(nk_context* ctx) {
  ctx->style.text.ferry_accent = WINDOW_ACCENT;
  ctx->style.text.ferry_muted = WINDOW_MUTED;
  ctx->style.checkbox.cursor_normal = WINDOW_ACCENT;
  ctx->style.checkbox.cursor_hover = WINDOW_ACCENT_HOVER;
  ctx->style.checkbox.ferry_tick = WINDOW_TICK;
  ctx->style.ferry_focus.ring = WINDOW_ACCENT;
}
