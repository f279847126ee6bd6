// The server thread's body: one event loop that serves every connection at once.
#pragma once
#include "core/session.h"

const int POLL_LIMIT_MS = 100;      // how long the loop waits before it tests `running` again
const int SHUTDOWN_PAUSE_MS = 100;  // after the session-ended page, before `running` is cleared

// Accepts connections on the session's listener (made non-blocking) into a fixed table and
// drives each until it is done, until `running` is 0; then closes every connection (a download
// still running is cut) and returns 0. Fills the session's transfer counters as it sends. The
// thumbnails' maker (session->thumbs) runs from its start to its end, and is ended before it returns.
unsigned server_loop(ShareSession* session);
