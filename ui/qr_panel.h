// The serving screen's QR code of the address, drawn into the toolkit window's canvas.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "qrcodegen.h"
#include "toolkit/nk.h"

const float QR_ROW_HEIGHT = 230;  // at scale 1 (ui/window_scale.h)
const float QR_MARGIN = 15;       // white at both ends of the row's shorter side, at scale 1
const size_t QR_TEXT_SIZE = 256;  // the longest text kept with its symbol, NUL included

// A text and its symbol, kept from frame to frame: encoding is most of a serving frame's work,
// and the address changes at most once a session. All zero keeps nothing.
struct QrSymbol {
  char text[QR_TEXT_SIZE];
  uint8_t modules[qrcodegen_BUFFER_LEN_MAX];
  bool kept;     // `modules` is the symbol of `text` (or `encoded` is false)
  bool encoded;  // the text could be encoded
};

// Draws the symbol of `text` as black squares on a white field filling one row of QR_ROW_HEIGHT,
// the symbol centred; both lengths are taken at `scale`. The text is encoded into `symbol` only
// when it is not the text kept there (a text of QR_TEXT_SIZE bytes or more is never kept). Text
// that cannot be encoded opens no row and draws nothing. Uses no heap: called every frame, between
// nk_begin and nk_end.
void draw_qr_panel(nk_context* ctx, QrSymbol* symbol, const char* text, float scale);
