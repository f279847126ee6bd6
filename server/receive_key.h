// The session's code: its key opens the keyed address, "/r/<key>" (the page with the upload
// section, and while the share is private every path under it), and its PIN, typed on the page
// of the plain address, leads there. No one can guess either: wrong codes are counted against
// each address and against the session, they are slowed for everyone, and once the session's
// budget is spent a new code is drawn. Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"

enum KeyCheck {
  KEY_RIGHT,
  KEY_WRONG,    // counted against the address and the session's budget
  KEY_OLD,      // the code before the last one drawn: a page left open, told to scan again; not counted
  KEY_REFUSED,  // the address is past its wrong codes for this code: not looked at
  KEY_SLOWED,   // the network's wrong codes use up the pace for now: not looked at; try again soon
};

// Splits a request target "/r/<key><rest>" (rest empty or starting with "/" or "?"). false when
// the target does not start with "/r/".
bool split_keyed_target(const char* target, size_t len, const char** key, size_t* key_len, const char** rest,
                        size_t* rest_len);
// Whether `key` is the session's (compared in constant time; an empty session key matches
// nothing), at `now_ms` (monotonic). An address that has used the current key is not slowed and
// never refused. Any other is refused once WRONG_KEYS_ALLOWED of its codes were wrong (while the
// table of KEY_TRY_PEERS addresses has room to count them: an address past it is counted by the
// session alone), and slowed while the wrong codes of the whole network have used up the pace
// (limits.wrong_try_interval_ms, with a burst of limits.wrong_try_burst). A wrong key spends the
// session's budget of limits.wrong_keys_budget; the one that spends it draws a new code
// (session_redraw_code) and starts the counts afresh.
KeyCheck check_receive_key(ShareSession* session, uint32_t peer, const char* key, size_t key_len, int64_t now_ms);
// The same for a typed PIN, whose wrong ones spend limits.wrong_pins_budget.
KeyCheck check_pin(ShareSession* session, uint32_t peer, const char* pin, size_t pin_len, int64_t now_ms);
