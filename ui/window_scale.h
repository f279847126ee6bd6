// The window at any display scale. Every size of the window is written for a 96 DPI display
// (ui/window_style.h, the screens, the QR panel, the toolkit's default style) and drawn at the
// monitor's scale, DPI / 96, through these functions alone: at 96 DPI every pixel stays as written.
// Pure functions but the last, which sets a context's style.
#pragma once
#include "toolkit/nk.h"

const unsigned int BASE_DPI = 96;  // the DPI every size is written for: scale 1

// DPI / 96; 1 for a DPI of 0 (not known).
float scale_for_dpi(unsigned int dpi);

// A layout length (a row's height, a cell's width, a margin) at `scale`. Not rounded: the toolkit
// takes each widget's bounds in whole pixels, and the lengths of a screen keep adding up to the
// window's size.
float scaled(float length, float scale);

// A size that must be whole pixels (the client area, the font's cell height), rounded to the
// nearest: 320 x 450 and 14 give 480 x 675 and 21 at 1.5, 640 x 900 and 28 at 2.
int scaled_px(int px, float scale);

// The window's style: the toolkit's default with the program's colours (window_style_apply), every
// length in it (paddings, spacings, borders, roundings, the scrollbar's size, the focus ring) at
// `scale`; the font stays. Whatever scale the style had before, the result is the same.
void set_window_style(nk_context* ctx, float scale);
