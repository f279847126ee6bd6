// The window's fixed look: its client area, its font and the colour the back buffer is cleared
// to. The window, the screens laid out in it, the frame benchmark and the tests take them from here.
#pragma once
#include "toolkit/nk.h"

const int WINDOW_WIDTH = 320;  // client area, pixels
const int WINDOW_HEIGHT = 450;
const char WINDOW_FONT_FACE[] = "Arial";
const int WINDOW_FONT_HEIGHT = 14;  // cell height, pixels
const struct nk_color WINDOW_BACKGROUND = {28, 28, 30, 255};
