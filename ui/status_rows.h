// The serving screen's rows under the QR code, other than the transfer line
// (ui/transfer_status.h): the address line, the no-network line and "Phone connected" in the first
// row; in the second, the firewall's line with ALLOW or the hint when no phone has come. What
// shows is decided by network_status_rows (ui/network_status.h). Main thread only.
#pragma once
#include <stddef.h>

#include "core/session.h"
#include "core/texts.h"
#include "toolkit/nk.h"
#include "ui/network_status.h"

const size_t STATUS_LINE_SIZE = 512;  // a line's buffer, its wrapped form included
const int STATUS_ROW_LINES = 2;       // lines of text a row holds

// `text` wrapped at spaces into at most `max_lines` lines, each no wider than `width` as `font`
// measures it, joined by '\n', into `out` (`cap` bytes, NUL-terminated when cap > 0). A word
// wider than a line is cut at a whole character and goes on in the next line; what is left after
// the last line is cut at a whole character and ends in "…". A null font measures nothing as too
// wide. Returns the length written.
size_t wrap_text(char* out, size_t cap, const char* text, const nk_user_font* font, float width, int max_lines);

// Lays out one row `height` high and draws the address row `row` (not ROW_TRANSFERS) in it, its
// own lengths at `scale` (ui/window_scale.h);
// `shown` is the whole address the QR code carries, the one to type. With several addresses the
// address line is a flat button: a click advertises the next address, and url_buffer
// (URL_BUFFER_SIZE bytes, "http://ADDRESS:PORT") follows.
void draw_address_row(nk_context* ctx, ShareSession* session, const UiText* text, NetworkStatus* network,
                      char* url_buffer, const char* shown, AddressRow row, float height, float scale);
// Lays out one row `height` high for the help row, its own lengths at `scale`; HELP_NONE leaves it
// empty. The hint names `shown`; ALLOW sets network->allow_asked.
void draw_help_row(nk_context* ctx, const UiText* text, NetworkStatus* network, const char* shown, HelpRow row,
                   float height, float scale);
// Lays out one row `height` high with `line` in the accent colour, centred and wrapped into as
// many lines as the row holds: what keeps the window from doing what was asked.
void draw_failure_row(nk_context* ctx, const char* line, float height, float scale);
