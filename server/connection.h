// One client connection of the server thread: a small state machine with its own buffers and
// deadline, driven by the event loop (server_loop) whenever its socket is ready or its time is up.
// Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "app/session.h"
#include "platform/net.h"
#include "server/download.h"
#include "server/request.h"

const int CONNECTION_LIMIT = 32;  // a phone opens two or three at once; several phones fit

enum ConnectionState {
  CONNECTION_FREE,     // the slot holds no socket
  CONNECTION_READING,  // the request is arriving
  CONNECTION_SENDING,  // an answer (and for a download, the file) is going out
  CONNECTION_CLOSING,  // our side is shut; what the peer still sends is drained until it closes
};

struct Connection {
  NetSocket socket;
  ConnectionState state;
  int64_t deadline;  // monotonic ms at which the current state gives up
  char request[REQUEST_SIZE];
  int received;  // request bytes so far; request[received] is NUL

  // The answer: out_left bytes at `out`, which points into `chunk` or `page`.
  const char* out;
  size_t out_left;
  bool out_is_body;   // the bytes at `out` are file bytes (counted as sent)
  char* page;         // the index page while it is sent (heap), else null
  bool ends_session;  // "/shutdown": the session ends once this connection is done

  // A download: the open file, the list entry, and the body still to read and already sent.
  FILE* file;
  int file_index;
  int64_t body_left;
  int64_t body_sent;
  int64_t body_total;
  bool body_ends_at_file_end;  // a 200, or a 206 that reaches the last byte
  char chunk[DOWNLOAD_CHUNK_SIZE];
};

// Takes a freshly accepted socket into a free slot: reading, with the receive limit from `now`.
void connection_open(Connection* c, NetSocket socket, int64_t now);
// What the socket must be polled for in the current state (NET_POLL_READ / NET_POLL_WRITE).
int connection_wants(const Connection* c);
// The socket is ready (or failed): receive, send or drain as the state asks.
void connection_ready(Connection* c, ShareSession* session, int64_t now);
// Its deadline has passed: a request cut short is answered as it stands, a stalled answer or a
// drain ends.
void connection_expired(Connection* c, ShareSession* session, int64_t now);
// Closes at once and frees the slot: the file, the page, the socket. Counters are settled.
void connection_release(Connection* c, ShareSession* session);

// Starts sending `len` bytes at `data` (which must live in `c->chunk` or `c->page`).
void connection_answer(Connection* c, const char* data, size_t len, int64_t now);
// Ends the connection without answering: our side is shut, and the rest of an incomplete request
// is drained for a while so that the close does not turn into a reset.
void connection_finish(Connection* c, ShareSession* session, int64_t now);
