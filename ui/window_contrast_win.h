// Windows' high contrast for the window (ui/window_contrast.h): whether it is on, the system's
// colours, and the window's style following them as the setting changes. Main thread only.
#pragma once
#include <windows.h>

#include "toolkit/nk.h"
#include "ui/window_contrast.h"

// Whether high contrast is on (SPI_GETHIGHCONTRAST).
bool high_contrast_on();
// The system's colours now (GetSysColor).
SystemColors system_colors_read();
// The window's style at `scale` (set_window_style), in the system's colours while high contrast is on.
void window_style_follow_contrast(nk_context* ctx, float scale);
