// Synthetic mouse input shared by the toolkit's and the screens' tests.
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
