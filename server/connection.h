// One client connection of the server thread: a small state machine with its own buffers and
// deadline, driven by the event loop (server_loop) whenever its socket is ready or its time is
// up. It asks for an answer (request.h), gets back a record that says what to send or receive,
// and alone does the I/O, through the I/O record it was opened with (connection_io.h): only
// this file's functions touch the socket or change the state. Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "platform/net.h"
#include "server/connection_io.h"
#include "server/delivery.h"
#include "server/request.h"

const int CONNECTION_LIMIT = 32;  // a phone opens two or three at once; several phones fit
// The most one peer address holds: a phone's burst (the page, its sub-requests, a download
// manager's parallel ranges) fits, and the rest of the table stays for the others.
const int PEER_SHARE = 12;
const int IO_BUFFER_SIZE = 16384;

enum ConnectionState {
  CONNECTION_FREE,       // the slot holds no socket
  CONNECTION_READING,    // the request is arriving
  CONNECTION_RECEIVING,  // an upload's body is arriving and being written
  CONNECTION_SENDING,    // an answer (and for a download, the file) is going out
  CONNECTION_STREAMING,  // a stream of events waits for the next text; the peer's end is watched
  CONNECTION_CLOSING,    // our side is shut; what the peer still sends is drained until it closes
};

struct Connection {
  const ConnectionIo* link;  // the calls on the socket
  NetSocket socket;
  uint32_t peer;  // the peer's IPv4 address
  // The table this slot belongs to (CONNECTION_LIMIT slots), for the bodies its address already
  // sends; null for a connection on its own.
  const Connection* table;
  ConnectionState state;
  int64_t opened_at;      // monotonic ms of the accept
  int64_t progressed_at;  // monotonic ms of the last bytes the peer sent or took
  int64_t deadline;       // monotonic ms at which the current state gives up
  int64_t drain_until;    // closing: the latest the drain may be extended to
  // Receiving: when the last body bytes came, and the bytes since the floor's window began.
  int64_t body_seen_at;
  int64_t window_start;
  int64_t window_bytes;
  int64_t moved;  // bytes of its answer sent and of its body received: what giving way would lose
  char request[REQUEST_SIZE];
  int received;      // request bytes so far; request[received] is NUL
  RequestHead head;  // read from `request` after each arrival
  Answer answer;
  bool ended_session;  // its answer ended the session; reported once by connection_ended_session
  Delivery delivery;   // what of a download has reached the phone
  // What is still to send: out_left bytes at `out`, in the answer or in `io`.
  const char* out;
  size_t out_left;
  bool out_is_body;         // the bytes at `out` are file bytes (counted as sent)
  char io[IO_BUFFER_SIZE];  // file chunks on their way out, upload bytes on their way in, drained bytes
};

// An empty slot, holding no socket.
void connection_clear(Connection* c);
// Takes a freshly accepted socket from `peer` into a free slot: reading, with the receive limit
// from `now`. Every call on the socket goes through `io`, which must outlive the connection, as
// must `table` (the loop's, of which `c` is a slot), where its address's other bodies are counted.
void connection_open(Connection* c, const ConnectionIo* io, NetSocket socket, uint32_t peer,
                     const ShareSession* session, int64_t now, const Connection* table = nullptr);
// Whether the connection is still waiting for its request (nothing of it answered yet).
bool connection_waiting_for_request(const Connection* c);
// Whether the connection may give its slot away to a newcomer at `now`: it waits for its request,
// it is a stream waiting for the next text (its page reconnects it), or it is sending an answer
// of which its peer has taken nothing for `stalled_ms`.
bool connection_may_give_way(const Connection* c, int64_t now, int64_t stalled_ms);
// What the socket must be polled for in the current state (NET_POLL_READ / NET_POLL_WRITE).
int connection_wants(const Connection* c);
// The socket is ready (or failed): receive, send or drain as the state asks.
void connection_ready(Connection* c, ShareSession* session, int64_t now);
// Its deadline has passed: a request cut short is answered as it stands; a stalled answer, an
// upload that stopped or fell below the floor rate (its part deleted), or a drain ends; a quiet
// stream says it is alive.
void connection_expired(Connection* c, ShareSession* session, int64_t now);
// Once a loop turn, after the ready sockets were served: a download's count of what the phone
// received follows its socket, and where the system does not tell, its send buffer the pace; a
// waiting stream sends the texts that came since.
void connection_tick(Connection* c, ShareSession* session, int64_t now);
// Frees the slot of a connection still waiting for its request and hands its socket, still
// open, to the caller.
NetSocket connection_take_socket(Connection* c, ShareSession* session);
// Closes at once and frees the slot: the file, the page, the socket. Counters are settled; a
// download that had not ended in order is not completed.
void connection_release(Connection* c, ShareSession* session);
// A stream waiting for its next event is told that the session ends (STREAM_ENDED_EVENT), in one
// try that never waits; anything else is left as it is.
void connection_tell_ended(Connection* c);
// True once, when the connection is done and its answer was the one that ends the session.
bool connection_ended_session(Connection* c);
