// Synthetic mouse and keyboard input shared by the toolkit's and the screens' tests.
#pragma once
#include "toolkit/nk.h"

inline void press(nk_context* ctx, int x, int y) {
  nk_input_motion(ctx, x, y);
  nk_input_button(ctx, NK_BUTTON_LEFT, x, y, 1);
}

inline void release(nk_context* ctx, int x, int y) {
  nk_input_motion(ctx, x, y);
  nk_input_button(ctx, NK_BUTTON_LEFT, x, y, 0);
}

// A key pressed and let go within one frame.
inline void key(nk_context* c, enum nk_keys k) {
  nk_input_key(c, k, 1);
  nk_input_key(c, k, 0);
}
inline void tab(nk_context* c) { key(c, NK_KEY_TAB); }
// Shift held only around the Tab, all within one frame, as a quick hand types it.
inline void shift_tab(nk_context* c) {
  nk_input_key(c, NK_KEY_SHIFT, 1);
  tab(c);
  nk_input_key(c, NK_KEY_SHIFT, 0);
}
inline void enter(nk_context* c) { key(c, NK_KEY_ENTER); }
inline void space(nk_context* c) { nk_input_unicode(c, ' '); }
