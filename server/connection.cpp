#include "server/connection.h"

namespace {
// Chunks sent to one connection before the loop turns to the others: a client that reads as fast
// as we write must not hold the thread.
const int SENDS_PER_TURN = 16;
const int DRAIN_READS = 16;
const char CONTINUE_ANSWER[] = "HTTP/1.1 100 Continue\r\n\r\n";
// Calls on the connection's own socket, through its I/O record.
int peer_recv(Connection* c, char* buf, int len) { return c->link->recv(c->link->context, c->socket, buf, len); }
int64_t peer_send(Connection* c, const char* buf, size_t len) {
  return c->link->send(c->link->context, c->socket, buf, len);
}
void shut_our_side(Connection* c) { c->link->shutdown_send(c->link->context, c->socket); }

void refresh_delivery(Connection* c, ShareSession* session) {
  if (c->answer.kind != ANSWER_FILE) return;
  delivery_refresh(&c->delivery, c->link, c->socket, &c->answer.download, (int64_t)c->answer.length, session);
}

void settle_delivery(Connection* c, ShareSession* session, bool closed_in_order) {
  if (c->answer.kind != ANSWER_FILE) return;
  delivery_settle(&c->delivery, c->link, c->socket, &c->answer.download, (int64_t)c->answer.length, c->peer, session,
                  closed_in_order);
}

// The whole body is out: our side ends, and the phone's end is awaited. Only an orderly close
// (after reading to our end) tells that it has the body; a phone that gave up resets, or stays
// silent until the send limit (delivery_settle judges).
void await_delivery(Connection* c, const ShareSession* session, int64_t now) {
  shut_our_side(c);
  c->state = CONNECTION_CLOSING;
  c->delivery.awaiting = true;
  c->deadline = c->drain_until = now + session->limits.send_ms;
}

bool request_whole(const Connection* c) { return c->received > 0 && c->head.length > 0; }

void start_sending(Connection* c, const char* data, size_t len, ShareSession* session, int64_t now) {
  if (c->answer.kind == ANSWER_FILE) delivery_begin(&c->answer.download, c->peer, session);
  c->state = CONNECTION_SENDING;
  c->out = data;
  c->out_left = len;
  c->out_is_body = false;
  c->deadline = now + session->limits.send_ms;
}

// Discards what the peer has already sent, without waiting: closing over unread bytes would
// reset the connection and could destroy an answer the peer has not read yet.
void drain_waiting_input(Connection* c) {
  for (int i = 0; i < DRAIN_READS; i++)
    if (peer_recv(c, c->io, sizeof c->io) <= 0) break;
}

// The answer is out (or there is none): our side ends. After a request that arrived whole
// nothing is in flight and the socket closes at once; the rest of one cut short, or of a body
// we did not read, is drained first.
void close_after_answer(Connection* c, ShareSession* session, int64_t now) {
  if (c->answer.kind == ANSWER_FILE && download_handed_whole(&c->answer.download)) {
    await_delivery(c, session, now);
    return;
  }
  const bool body_unread = c->answer.body_unread;
  const bool drain = !request_whole(c) || body_unread;
  answer_release(&c->answer, session);
  shut_our_side(c);
  if (!drain) {
    drain_waiting_input(c);
    connection_release(c, session);
    return;
  }
  c->state = CONNECTION_CLOSING;
  c->deadline = now + session->limits.close_linger_ms;
  // Only a body we refused may keep coming for long: a request cut short gets the linger alone.
  c->drain_until = body_unread ? now + session->limits.close_drain_limit_ms : c->deadline;
}

// The next chunk of a file's body into `io`. false when there is none left.
bool next_body_chunk(Connection* c) {
  if (c->answer.kind != ANSWER_FILE) return false;
  size_t got = download_read(&c->answer.download, c->io, sizeof c->io);
  if (got == 0) return false;
  c->out = c->io;
  c->out_left = got;
  c->out_is_body = true;
  return true;
}

// A stream's next event, when a newer text is kept.
bool next_stream_event(Connection* c, ShareSession* session) {
  if (c->answer.kind != ANSWER_STREAM) return false;
  const size_t length = message_stream_next(&c->answer.stream, session);
  if (length == 0) return false;
  c->out = c->answer.stream.event;
  c->out_left = length;
  c->out_is_body = false;
  return true;
}

// Everything kept has gone out: the stream waits for the next text, saying now and then that it lives.
void await_next_text(Connection* c, const ShareSession* session, int64_t now) {
  c->state = CONNECTION_STREAMING;
  c->deadline = now + session->limits.stream_keepalive_ms;
}

void send_answer(Connection* c, ShareSession* session, int64_t now) {
  for (int turn = 0; turn < SENDS_PER_TURN; turn++) {
    if (c->out_left == 0 && !next_body_chunk(c) && !next_stream_event(c, session)) {
      if (c->answer.kind == ANSWER_STREAM && !c->answer.stream.ended) {
        await_next_text(c, session, now);
        return;
      }
      // Its CRC is being read, a step each turn: the answer goes on once it is known.
      if (download_waiting(&c->answer.download)) {
        c->deadline = now + session->limits.send_ms;
        break;
      }
      close_after_answer(c, session, now);
      return;
    }
    int64_t sent = peer_send(c, c->out, c->out_left);
    if (sent < 0) {
      connection_release(c, session);  // the phone went away
      return;
    }
    if (sent == 0) break;  // the socket is full: wait until it is writable again
    c->progressed_at = now;
    c->moved += sent;
    delivery_handed(&c->delivery, sent);
    if (c->out_is_body) download_sent(&c->answer.download, sent);
    c->out += sent;
    c->out_left -= (size_t)sent;
    c->deadline = now + session->limits.send_ms;  // the limit is for a socket that takes nothing
  }
}

// The earlier of the idle limit and the end of the floor rate's window.
void set_receive_deadline(Connection* c, const ShareSession* session) {
  int64_t idle_end = c->body_seen_at + session->limits.upload_idle_ms;
  int64_t window_end = c->window_start + session->limits.upload_floor_window_ms;
  c->deadline = idle_end < window_end ? idle_end : window_end;
}

// At the end of a window: whether the body came at least as fast as the floor; a new window then begins.
bool upload_kept_pace(Connection* c, const ShareSession* session, int64_t now) {
  int64_t elapsed = now - c->window_start;
  if (c->window_bytes * 1000 < (int64_t)session->limits.upload_floor_bytes_per_s * elapsed) return false;
  c->window_start = now;
  c->window_bytes = 0;
  return true;
}

// Feeds body bytes to the upload; once it has ended, its answer goes out.
void take_body(Connection* c, ShareSession* session, const char* data, size_t n, int64_t now) {
  c->body_seen_at = now;
  c->window_bytes += (int64_t)n;
  c->moved += (int64_t)n;
  set_receive_deadline(c, session);
  if (c->answer.kind == ANSWER_MESSAGE_IN) {
    if (!message_sink_take(&c->answer.message_in, session, data, n)) return;
    answer_message_end(&c->answer);
  } else {
    if (upload_take(&c->answer.upload, session, data, n) == UPLOAD_MORE) return;
    answer_upload_end(&c->answer);
  }
  if (c->answer.kind == ANSWER_NONE) {
    close_after_answer(c, session, now);
    return;
  }
  start_sending(c, c->answer.bytes, c->answer.length, session, now);
}

// The body's bytes that came with the head are the upload's first.
void start_receiving(Connection* c, ShareSession* session, int64_t now) {
  c->state = CONNECTION_RECEIVING;
  c->window_start = now;
  c->window_bytes = 0;
  // curl waits for it before it sends the body; a socket that cannot take these few bytes at
  // once has a peer that is not reading: the upload's limit then ends it.
  if (c->answer.send_continue) peer_send(c, CONTINUE_ANSWER, sizeof CONTINUE_ANSWER - 1);
  size_t start = c->head.length;
  size_t early = start < (size_t)c->received ? (size_t)c->received - start : 0;
  take_body(c, session, c->request + start, early, now);
}

// The uploads and texts the connection's address is sending on the other slots of its table.
int bodies_of_peer(const Connection* c) {
  int bodies = 0;
  for (int i = 0; c->table && i < CONNECTION_LIMIT; i++)
    bodies += c->table[i].state == CONNECTION_RECEIVING && c->table[i].peer == c->peer;
  return bodies;
}

void start_answer(Connection* c, ShareSession* session, int64_t now) {
  transfers_note_request(&session->transfers, c->peer);
  answer_request(session, &c->head, c->peer, &c->answer, now, bodies_of_peer(c));
  c->ended_session = c->answer.ends_session;

  switch (c->answer.kind) {
    case ANSWER_NONE: close_after_answer(c, session, now); return;
    case ANSWER_UPLOAD:
    case ANSWER_MESSAGE_IN: start_receiving(c, session, now); return;
    case ANSWER_STREAM:
    case ANSWER_BYTES:
    case ANSWER_PAGE:
    case ANSWER_FILE: start_sending(c, c->answer.bytes, c->answer.length, session, now); return;
  }
}

void read_request(Connection* c, ShareSession* session, int64_t now) {
  int got = peer_recv(c, c->request + c->received, REQUEST_SIZE - 1 - c->received);
  if (got == NET_AGAIN) return;
  if (got < 0 || (got == 0 && c->received == 0)) {
    connection_release(c, session);
    return;
  }
  c->received += got;
  c->progressed_at = now;
  c->request[c->received] = '\0';
  // A peer that closed after part of a request gets the answer to what arrived, as one that
  // stays silent until the deadline does.
  const HeadVerdict verdict = parse_request_head(c->request, (size_t)c->received, &c->head);
  if (got == 0 || verdict != HEAD_INCOMPLETE) start_answer(c, session, now);
}

void receive_body(Connection* c, ShareSession* session, int64_t now) {
  int64_t missing = answer_body_missing(&c->answer);
  size_t want = missing < IO_BUFFER_SIZE ? (size_t)missing : sizeof c->io;
  int got = peer_recv(c, c->io, (int)want);
  if (got == NET_AGAIN) return;
  if (got <= 0) {
    connection_release(c, session);  // the phone went away mid-file: its part is deleted
    return;
  }
  take_body(c, session, c->io, (size_t)got, now);
}

// A waiting stream's peer sends nothing; a read that ends tells that it has gone.
void watch_stream(Connection* c, ShareSession* session) {
  int got = peer_recv(c, c->io, sizeof c->io);
  if (got == NET_AGAIN || got > 0) return;
  connection_release(c, session);
}

// A phone still sending what we refused (an upload's body) reads our answer only once it is
// done sending; closing under it would reset the connection and lose the answer.
void drain_closing(Connection* c, ShareSession* session, int64_t now) {
  int got = peer_recv(c, c->io, sizeof c->io);
  if (got == NET_AGAIN) return;
  if (got <= 0) {
    // A reset after our end is a phone that gave up with bytes its system took but it never read.
    if (c->delivery.awaiting) settle_delivery(c, session, got == 0);
    connection_release(c, session);
    return;
  }
  if (c->delivery.awaiting) return;  // what a phone sends after the request is not ours to wait for
  int64_t extended = now + session->limits.close_linger_ms;
  c->deadline = extended < c->drain_until ? extended : c->drain_until;
}
}  // namespace

void connection_clear(Connection* c) {
  c->link = nullptr;
  c->table = nullptr;
  c->socket = NET_INVALID_SOCKET;
  c->state = CONNECTION_FREE;
}

void connection_open(Connection* c, const ConnectionIo* io, NetSocket socket, uint32_t peer,
                     const ShareSession* session, int64_t now, const Connection* table) {
  c->link = io;
  c->table = table;
  c->socket = socket;
  c->peer = peer;
  c->state = CONNECTION_READING;
  c->opened_at = now;
  c->progressed_at = now;
  c->deadline = now + session->limits.receive_ms;
  c->body_seen_at = c->window_start = now;
  c->window_bytes = 0;
  c->moved = 0;
  c->drain_until = 0;
  c->request[0] = '\0';
  c->received = 0;
  parse_request_head(c->request, 0, &c->head);
  answer_clear(&c->answer);
  c->ended_session = false;
  delivery_start(&c->delivery);
  c->out = nullptr;
  c->out_left = 0;
  c->out_is_body = false;
}

bool connection_waiting_for_request(const Connection* c) { return c->state == CONNECTION_READING; }

bool connection_may_give_way(const Connection* c, int64_t now, int64_t stalled_ms) {
  if (c->state == CONNECTION_READING || c->state == CONNECTION_STREAMING) return true;
  return c->state == CONNECTION_SENDING && now - c->progressed_at >= stalled_ms;
}

int connection_wants(const Connection* c) {
  switch (c->state) {
    case CONNECTION_READING:
    case CONNECTION_RECEIVING:
    case CONNECTION_STREAMING:
    case CONNECTION_CLOSING: return NET_POLL_READ;
    case CONNECTION_SENDING: return NET_POLL_WRITE;
    case CONNECTION_FREE: break;
  }
  return 0;
}

void connection_ready(Connection* c, ShareSession* session, int64_t now) {
  if (c->state == CONNECTION_READING) {
    read_request(c, session, now);
  } else if (c->state == CONNECTION_RECEIVING) {
    receive_body(c, session, now);
  } else if (c->state == CONNECTION_STREAMING) {
    watch_stream(c, session);
  }
  // An answer usually fits the socket at once: send it now rather than after another poll.
  if (c->state == CONNECTION_SENDING) {
    send_answer(c, session, now);
  } else if (c->state == CONNECTION_CLOSING) {
    drain_closing(c, session, now);
  }
}

void connection_expired(Connection* c, ShareSession* session, int64_t now) {
  switch (c->state) {
    case CONNECTION_READING:
      if (c->received > 0) {
        start_answer(c, session, now);
        if (c->state == CONNECTION_SENDING) send_answer(c, session, now);
      } else {
        close_after_answer(c, session, now);
      }
      break;
    case CONNECTION_RECEIVING:
      // Still arriving, and fast enough over the window just ended: the upload goes on.
      if (now - c->body_seen_at < session->limits.upload_idle_ms && upload_kept_pace(c, session, now)) {
        set_receive_deadline(c, session);
        break;
      }
      connection_release(c, session);  // its part file is deleted
      break;
    case CONNECTION_STREAMING:
      c->state = CONNECTION_SENDING;
      c->out = STREAM_KEEPALIVE;
      c->out_left = sizeof STREAM_KEEPALIVE - 1;
      c->out_is_body = false;
      c->deadline = now + session->limits.send_ms;
      send_answer(c, session, now);
      break;
    case CONNECTION_SENDING:
    case CONNECTION_CLOSING: connection_release(c, session); break;
    case CONNECTION_FREE: break;
  }
}

void connection_tick(Connection* c, ShareSession* session, int64_t now) {
  if (c->state == CONNECTION_SENDING || c->delivery.awaiting) refresh_delivery(c, session);
  if (c->state == CONNECTION_SENDING && c->answer.kind == ANSWER_FILE)
    delivery_pace(&c->delivery, c->link, c->socket, now);
  if (c->state == CONNECTION_SENDING) download_step(&c->answer.download);
  const char* end_event =
      c->state == CONNECTION_STREAMING ? message_stream_end_event(&c->answer.stream, session) : nullptr;
  if (end_event) {
    // Its last event, then the connection closes: the page says why instead of asking again.
    c->answer.stream.ended = true;
    c->state = CONNECTION_SENDING;
    c->out = end_event;
    c->out_left = strlen(end_event);
    c->out_is_body = false;
    c->deadline = now + session->limits.send_ms;
    send_answer(c, session, now);
  } else if (c->state == CONNECTION_STREAMING && message_stream_has_news(&c->answer.stream, session)) {
    c->state = CONNECTION_SENDING;
    c->deadline = now + session->limits.send_ms;
    send_answer(c, session, now);
  }
}

NetSocket connection_take_socket(Connection* c, ShareSession* session) {
  settle_delivery(c, session, false);
  answer_release(&c->answer, session);
  NetSocket socket = c->socket;
  c->socket = NET_INVALID_SOCKET;
  c->state = CONNECTION_FREE;
  return socket;
}

void connection_release(Connection* c, ShareSession* session) {
  if (c->state == CONNECTION_FREE) return;
  const ConnectionIo* io = c->link;
  io->close(io->context, connection_take_socket(c, session));
}

void connection_tell_ended(Connection* c) {
  // Only between events, so that the bytes never land inside one; a socket that cannot take
  // them at once leaves the page to learn it when it reconnects.
  if (c->state == CONNECTION_STREAMING) peer_send(c, STREAM_ENDED_EVENT, sizeof STREAM_ENDED_EVENT - 1);
}

bool connection_ended_session(Connection* c) {
  if (!c->ended_session || c->state != CONNECTION_FREE) return false;
  c->ended_session = false;
  return true;
}
