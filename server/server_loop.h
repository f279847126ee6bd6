// The server thread's body: one event loop that serves every connection at once. It sleeps in
// its poll until a socket is ready, a deadline is due, or another thread raises the session's
// wake (core/server_wake.h). Every call on a socket and the clock goes through an I/O record
// (connection_io.h), so that a test drives whole turns with scripted peers and a fake clock.
#pragma once
#include "core/session.h"
#include "server/connection_io.h"

// How long the poll waits with nothing due: while a download's count follows what its phone
// acknowledged, or the send rate is shown, a short while; otherwise long, as news wakes it.
const int BUSY_POLL_MS = 100;
const int IDLE_POLL_MS = 1000;
const int SHUTDOWN_PAUSE_MS = 100;  // after the session-ended page, before `running` is cleared

struct ServerLoop;

// A loop over `listener` (already non-blocking) through `io`, which must outlive it; `wake`,
// unless NET_INVALID_SOCKET, is polled beside the sockets and read empty when ready. At most
// `hold_capacity` connections are held for want of a slot. Null when memory is short.
ServerLoop* server_loop_open(const ConnectionIo* io, NetSocket listener, NetSocket wake, int hold_capacity);
// One turn: waits in the poll, then serves what is ready, accepts, admits held connections to
// free slots, and ends what is due. Clears `running` a moment after a "/shutdown" answer is out.
void server_loop_turn(ServerLoop* loop, ShareSession* session);
// Closes every connection (a download still running is cut; a page's stream waiting for news is
// first told that the session ends) and every held one, and frees it.
void server_loop_close(ServerLoop* loop, ShareSession* session);

// Serves the session's listener with the system's sockets until `running` is 0, then closes
// every connection and returns 0. Fills the session's transfer counters as it sends. The
// thumbnails' maker (session->thumbs) runs from its start to its end. When it cannot start (no
// memory for its tables, a listener it cannot make non-blocking, no wake) it sets
// `server_failed` and returns at once.
unsigned server_loop(ShareSession* session);
