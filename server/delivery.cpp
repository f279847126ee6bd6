#include "server/delivery.h"

void delivery_start(Delivery* d) {
  d->handed = 0;
  d->known = false;
  d->awaiting = false;
  d->send_buffer = 0;
  d->pace_since = 0;
  d->pace_handed = 0;
}

void delivery_begin(const DownloadSource* source, uint32_t peer, ShareSession* session) {
  if (!source->counted || !source->ends_at_file_end) return;
  coverage_begin(&session->coverage, peer, source->file_index, source->file_size, source->file_mtime, source->first,
                 source->length);
}

void delivery_handed(Delivery* d, int64_t n) { d->handed += n; }

// The archive's body too: a body whose delivery is never asked about is paced as on a system that
// cannot tell, and a small send buffer holds a fast link back.
void delivery_refresh(Delivery* d, const ConnectionIo* io, NetSocket socket, DownloadSource* source,
                      int64_t head_length, ShareSession* session) {
  if (!source->file && !source->archive) return;
  int64_t unacknowledged = io->unacknowledged(io->context, socket, d->handed);
  d->known = unacknowledged >= 0;
  if (!d->known) unacknowledged = 0;
  download_delivered(source, session, d->handed - unacknowledged - head_length);
}

// The window counts what the socket took, so the send buffer is what runs ahead of the phone.
// An eighth of a second (some stacks double what is asked) is still several round trips of a
// LAN, so a fast link fills its pipe.
void delivery_pace(Delivery* d, const ConnectionIo* io, NetSocket socket, int64_t now) {
  const int64_t PACE_WINDOW_MS = 250;
  const int64_t SEND_BUFFER_MIN = 32 * 1024, SEND_BUFFER_MAX = 8 * 1024 * 1024;
  if (d->known) return;
  if (d->send_buffer == 0) {
    d->send_buffer = (int)SEND_BUFFER_MIN;
    io->set_send_buffer(io->context, socket, d->send_buffer);
    d->pace_since = now;
    d->pace_handed = d->handed;
    return;
  }
  const int64_t elapsed = now - d->pace_since;
  const int64_t handed = d->handed - d->pace_handed;
  // Before the window ends, the bytes so far over the whole window: never more than the pace.
  const int64_t per_second = handed * 1000 / (elapsed < PACE_WINDOW_MS ? PACE_WINDOW_MS : elapsed);
  int64_t wanted = per_second / 8;
  if (wanted < SEND_BUFFER_MIN) wanted = SEND_BUFFER_MIN;
  if (wanted > SEND_BUFFER_MAX) wanted = SEND_BUFFER_MAX;
  if (elapsed < PACE_WINDOW_MS && wanted <= d->send_buffer) return;
  if ((int)wanted != d->send_buffer) {
    d->send_buffer = (int)wanted;
    io->set_send_buffer(io->context, socket, d->send_buffer);
  }
  if (elapsed < PACE_WINDOW_MS) return;  // grown; the window goes on
  d->pace_since = now;
  d->pace_handed = d->handed;
}

void delivery_settle(Delivery* d, const ConnectionIo* io, NetSocket socket, DownloadSource* source, int64_t head_length,
                     uint32_t peer, ShareSession* session, bool closed_in_order) {
  if (!source->file && !source->archive) return;
  // A reset empties the socket's queue as if all had been acknowledged: where the system tells,
  // only an orderly end asks again, and otherwise the count stands as the last turn left it.
  if (closed_in_order || !d->known) delivery_refresh(d, io, socket, source, head_length, session);
  // Where the system does not tell, a phone that closed in order after our end has read it all;
  // where it tells, every byte must also be acknowledged.
  const bool received = closed_in_order && d->awaiting && (!d->known || source->delivered == source->length);
  bool completed = false;
  if (source->counted)
    completed = coverage_end(&session->coverage, peer, source->file_index, source->file_size, source->file_mtime,
                             source->first, source->length, source->delivered, received);
  download_close(source, session, completed);
  d->awaiting = false;
}
