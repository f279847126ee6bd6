// The serving screen's private share: the check box that keeps every path under the session's
// code, the PIN beside the address for a person who types it, and the line that tells when wrong
// codes from the network drew a new code. Main thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "core/texts.h"
#include "toolkit/nk.h"

const float PRIVATE_ROW_HEIGHT = 24;      // the check box's row, at scale 1
const int64_t NEW_CODE_SHOWN_MS = 30000;  // how long the line about a new code stays
const size_t TYPED_ADDRESS_SIZE = 320;    // the address row's text: the plain address and the PIN

// What the window keeps of the private share between frames.
struct PrivateShareView {
  bool refused;               // the box was ticked without a code: the line says why
  uint32_t code_epoch_seen;   // the session's code_epoch last told of
  int64_t new_code_until_ms;  // the new code's line shows until then; -1 while it does not
};

void private_view_init(PrivateShareView* view);
// Makes the share private or open; without a code it stays open, and the line says why. True when
// it is as asked.
bool switch_private(ShareSession* session, bool on, PrivateShareView* view);
// The address the row under the QR code shows: `shown` (the address the QR code carries), or
// while private the plain `url` and the PIN beside it, written into `out` (`cap` bytes), for a
// person who types the address.
const char* private_typed_address(ShareSession* session, const UiText* text, const char* url, const char* shown,
                                  char* out, size_t cap);
// The line for the row under the address, at `now_ms`: why the box could not be ticked, or for
// NEW_CODE_SHOWN_MS after a new code was drawn, that it was. Null when there is none.
const char* private_line(ShareSession* session, const UiText* text, PrivateShareView* view, int64_t now_ms);
// When the line about a new code goes, after `now_ms`; -1 when none is due.
int64_t private_next_change_ms(const PrivateShareView* view, int64_t now_ms);
// The row of the check box, PRIVATE_ROW_HEIGHT at `scale`; a click switches the share.
void draw_private_row(nk_context* ctx, ShareSession* session, const UiText* text, float scale, PrivateShareView* view);
