// The key that opens receiving: "/r/<key>" is the page with the upload section and
// "/r/<key>/up/<name>" takes a file. A peer that guesses is refused after a few wrong keys.
// Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"

enum KeyCheck {
  KEY_RIGHT,
  KEY_WRONG,    // counted against the peer
  KEY_REFUSED,  // the peer is past its wrong keys: refused for the rest of the session
};

// Splits a request target "/r/<key><rest>" (rest empty or starting with "/" or "?"). false when
// the target does not start with "/r/".
bool split_keyed_target(const char* target, size_t len, const char** key, size_t* key_len, const char** rest,
                        size_t* rest_len);
// Whether `key` is the session's (compared in constant time; an empty session key matches
// nothing). Every peer that tries a key is tracked for the session, up to KEY_TRY_PEERS of them,
// and a wrong key counts against it; once WRONG_KEYS_ALLOWED are counted, the peer is refused
// even with the right key. A peer that is not tracked when the table is full is refused whatever
// it sends (nothing counted), so that no peer ever tries more than WRONG_KEYS_ALLOWED wrong keys.
KeyCheck check_receive_key(ShareSession* session, uint32_t peer, const char* key, size_t key_len);
