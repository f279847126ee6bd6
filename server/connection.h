// One client connection of the server thread: a small state machine with its own buffers and
// deadline, driven by the event loop (server_loop) whenever its socket is ready or its time is up.
// Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "core/session.h"
#include "platform/net.h"
#include "server/download.h"
#include "server/request.h"
#include "server/upload_name.h"

const int CONNECTION_LIMIT = 32;  // a phone opens two or three at once; several phones fit
const int UPLOAD_PATH_SIZE = FOLDER_PATH_SIZE + UPLOAD_NAME_SIZE + 32;

enum ConnectionState {
  CONNECTION_FREE,       // the slot holds no socket
  CONNECTION_READING,    // the request is arriving
  CONNECTION_RECEIVING,  // an upload's body is arriving and being written
  CONNECTION_SENDING,    // an answer (and for a download, the file) is going out
  CONNECTION_CLOSING,    // our side is shut; what the peer still sends is drained until it closes
};

struct Connection {
  NetSocket socket;
  ConnectionState state;
  int64_t deadline;     // monotonic ms at which the current state gives up
  int64_t drain_until;  // closing: the latest the drain may be extended to
  char request[REQUEST_SIZE];
  int received;  // request bytes so far; request[received] is NUL

  // The answer: out_left bytes at `out`, which points into `chunk` or `page`.
  const char* out;
  size_t out_left;
  bool out_is_body;   // the bytes at `out` are file bytes (counted as sent)
  char* page;         // the index page while it is sent (heap), else null
  bool ends_session;  // "/shutdown": the session ends once this connection is done
  bool body_pending;  // the peer may still be sending a body we did not read: drain before closing

  // A download: the open file, the list entry, and the body still to read and already sent.
  FILE* file;
  int file_index;
  int64_t body_left;
  int64_t body_sent;
  int64_t body_total;
  bool body_ends_at_file_end;       // a 200, or a 206 that reaches the last byte
  char chunk[DOWNLOAD_CHUNK_SIZE];  // also an upload's bytes between a receive and a write

  // An upload: the hidden file being written (null when none), its path, the stored name asked
  // for, and the body's bytes.
  FILE* upload;
  int64_t upload_left;
  int64_t upload_received;
  int64_t upload_total;
  char upload_name[UPLOAD_NAME_SIZE];
  char upload_path[UPLOAD_PATH_SIZE];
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

// Starts sending `len` bytes at `data`, which must outlive the answer: `c->chunk`, `c->page` or a
// fixed answer.
void connection_answer(Connection* c, const char* data, size_t len, int64_t now);
// Ends the connection without answering: our side is shut, and the rest of an incomplete request
// is drained for a while so that the close does not turn into a reset.
void connection_finish(Connection* c, ShareSession* session, int64_t now);
