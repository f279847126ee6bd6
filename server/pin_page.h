// The answers of a private share to a phone without its key: the small page that asks for the
// PIN (403), the way from the right PIN to the keyed page (303), and the page that waits while
// the network's wrong codes are slowed (429). Each is written whole into a caller's buffer.
// Server thread only.
#pragma once
#include <stddef.h>

#include "core/session.h"
#include "core/texts.h"

const int PIN_ANSWER_SIZE = 4096;  // the largest of these answers, NUL included

// What the PIN page says over its form.
enum PinNote {
  PIN_NOTE_NONE,
  PIN_NOTE_WRONG,    // the PIN typed was not the right one
  PIN_NOTE_CHANGED,  // the page came with a key that is no longer the session's
};

// 403 with the page in `text`'s language: why, the note, and a form that asks "GET /pin?pin=..."
// for six digits. Its length (< cap), or -1 when it does not fit.
int format_pin_page(char* out, size_t cap, const UiText* text, PinNote note);
// 303 to "/r/<key>/", the keyed page, without telling any other site where it came from. Its
// length (< cap), or -1.
int format_pin_redirect(char* out, size_t cap, const char* key);
// 429 with a page that asks again by itself after a second: the network's wrong codes are being
// slowed, and this request's code was not looked at. Its length (< cap), or -1.
int format_slowed_page(char* out, size_t cap, const UiText* text);
// The PIN of a target's query ("pin=<digits>", first or after '&'), as it arrived; {nullptr, 0}
// when there is none.
struct PinSpan {
  const char* at;
  size_t len;
};
PinSpan pin_of_target(const char* target, size_t len);
