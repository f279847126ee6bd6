// What of a download has reached the phone: the window's count of it, the send buffer that keeps
// that count near the phone where the system does not tell, and whether the download completed.
// Works on a connection's socket through its I/O record (connection_io.h); server thread only.
#pragma once
#include <stdint.h>

#include "core/session.h"
#include "server/connection_io.h"
#include "server/download.h"

struct Delivery {
  int64_t handed;  // all bytes the socket took for the answer, its head included
  bool known;      // the system tells what the phone acknowledged
  bool awaiting;   // the whole body is out: the phone's close is awaited
  // Where the system does not tell: the send buffer asked for (0 before the first pace), and
  // since when, and from which count of handed bytes, the current pace is measured.
  int send_buffer;
  int64_t pace_since;
  int64_t pace_handed;
};

// Nothing handed yet, the buffer as the system set it.
void delivery_start(Delivery* d);
// `peer` begins the download `source`: a resume is noted in what the phone has of the file.
void delivery_begin(const DownloadSource* source, uint32_t peer, ShareSession* session);
// The socket took `n` more bytes of the answer.
void delivery_handed(Delivery* d, int64_t n);
// The count of what the phone received of the body, `head_length` bytes after the answer's
// start, follows the socket: what it took less what the peer has not acknowledged; where the
// system does not tell, all it took.
void delivery_refresh(Delivery* d, const ConnectionIo* io, NetSocket socket, DownloadSource* source,
                      int64_t head_length, ShareSession* session);
// Where the system does not tell, keeps the socket's send buffer to an eighth of a second of the
// pace it takes bytes at, measured over a quarter second (a faster link grows it at once).
void delivery_pace(Delivery* d, const ConnectionIo* io, NetSocket socket, int64_t now);
// The download ends: the phone closed in order after the whole body was out
// (`closed_in_order`), or it reset, went away or ran out of time. What the phone has of the
// file (or archive) is noted, the download is counted as completed when that is the whole of it,
// and the source is closed. Does nothing for a source that holds neither.
void delivery_settle(Delivery* d, const ConnectionIo* io, NetSocket socket, DownloadSource* source, int64_t head_length,
                     uint32_t peer, ShareSession* session, bool closed_in_order);
