// The window in Windows' high contrast: every colour it draws becomes one of the system's (the
// colours GetSysColor gives), so that the person's chosen scheme holds in FerryLink too. The QR
// code alone keeps black on white, which a phone's camera needs. Portable: the Windows side
// (ui/window_contrast_win.h) reads the system's colours.
#pragma once
#include "toolkit/nk.h"

// The system colours high contrast draws with, by their role.
struct SystemColors {
  struct nk_color window;          // COLOR_WINDOW: the ground
  struct nk_color window_text;     // COLOR_WINDOWTEXT: text and outlines on it
  struct nk_color button_face;     // COLOR_BTNFACE
  struct nk_color button_text;     // COLOR_BTNTEXT
  struct nk_color highlight;       // COLOR_HIGHLIGHT: a control under the mouse or pressed, a tick, the focus
  struct nk_color highlight_text;  // COLOR_HIGHLIGHTTEXT: text on the highlight
  struct nk_color hot_light;       // COLOR_HOTLIGHT: a line that asks for attention
  struct nk_color gray_text;       // COLOR_GRAYTEXT: a placeholder, a line that says nothing has come yet
};

// Every colour of the context's style in `colors`; its lengths, font and the rest stay.
void window_style_high_contrast(nk_context* ctx, const SystemColors* colors);
