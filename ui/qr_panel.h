// The serving screen's QR code of the address, drawn into the toolkit window's canvas.
#pragma once
#include "toolkit/nk.h"

const float QR_ROW_HEIGHT = 230;  // at scale 1 (ui/window_scale.h)
const float QR_MARGIN = 15;       // white at both ends of the row's shorter side, at scale 1

// Encodes `text` and draws it as black squares on a white field filling one row of
// QR_ROW_HEIGHT, the symbol centred; both lengths are taken at `scale`. Text that cannot be
// encoded opens no row and draws nothing. Keeps nothing between calls and uses no heap: called
// every frame, between nk_begin and nk_end.
void draw_qr_panel(nk_context* ctx, const char* text, float scale);
