#include "server/connection.h"

#include <stdlib.h>

#include "server/upload.h"

namespace {
// Chunks sent to one connection before the loop turns to the others: a client that reads as fast
// as we write must not hold the thread.
const int SENDS_PER_TURN = 16;
const int DRAIN_READS = 16;

bool request_whole(const Connection* c) { return c->received > 0 && request_complete(c->request); }

// Discards what the peer has already sent, without waiting: closing over unread bytes would
// reset the connection and could destroy an answer the peer has not read yet.
void drain_waiting_input(Connection* c) {
  for (int i = 0; i < DRAIN_READS; i++)
    if (net_recv(c->socket, c->chunk, sizeof c->chunk) <= 0) break;
}

// The answer is out (or there is none): our side ends. After a request that arrived whole
// nothing is in flight and the socket closes at once; the rest of one cut short, or of a body
// we did not read, is drained first.
void close_after_answer(Connection* c, ShareSession* session, int64_t now) {
  if (c->file_index >= 0) end_download(c, session);
  end_upload(c, session);
  free(c->page);
  c->page = nullptr;
  net_shutdown_send(c->socket);
  if (request_whole(c) && !c->body_pending) {
    drain_waiting_input(c);
    connection_release(c, session);
    return;
  }
  c->state = CONNECTION_CLOSING;
  c->deadline = now + CLOSE_LINGER_MS;
  c->drain_until = now + CLOSE_DRAIN_LIMIT_MS;
}

void send_answer(Connection* c, ShareSession* session, int64_t now) {
  for (int turn = 0; turn < SENDS_PER_TURN; turn++) {
    if (c->out_left == 0 && !download_next_chunk(c)) {
      close_after_answer(c, session, now);
      return;
    }
    int64_t sent = net_send(c->socket, c->out, c->out_left);
    if (sent < 0) {
      connection_release(c, session);  // the phone went away
      return;
    }
    if (sent == 0) return;  // the socket is full: wait until it is writable again
    if (c->out_is_body) download_sent(c, session, sent);
    c->out += sent;
    c->out_left -= (size_t)sent;
    c->deadline = now + SEND_LIMIT_MS;  // the limit is for a socket that takes nothing
  }
}

void read_request(Connection* c, ShareSession* session, int64_t now) {
  int got = net_recv(c->socket, c->request + c->received, REQUEST_SIZE - 1 - c->received);
  if (got == NET_AGAIN) return;
  if (got < 0 || (got == 0 && c->received == 0)) {
    connection_release(c, session);
    return;
  }
  c->received += got;
  c->request[c->received] = '\0';
  // A peer that closed after part of a request gets the answer to what arrived, as one that
  // stays silent until the deadline does.
  if (got == 0 || request_complete(c->request) || c->received >= REQUEST_SIZE - 1) answer_request(c, session, now);
}

// A phone still sending what we refused (an upload's body) reads our answer only once it is
// done sending; closing under it would reset the connection and lose the answer.
void drain_closing(Connection* c, ShareSession* session, int64_t now) {
  int got = net_recv(c->socket, c->chunk, sizeof c->chunk);
  if (got == NET_AGAIN) return;
  if (got <= 0) {
    connection_release(c, session);
    return;
  }
  int64_t extended = now + CLOSE_LINGER_MS;
  c->deadline = extended < c->drain_until ? extended : c->drain_until;
}
}  // namespace

void connection_open(Connection* c, NetSocket socket, int64_t now) {
  c->socket = socket;
  c->state = CONNECTION_READING;
  c->deadline = now + RECEIVE_LIMIT_MS;
  c->drain_until = 0;
  c->request[0] = '\0';
  c->received = 0;
  c->out = nullptr;
  c->out_left = 0;
  c->out_is_body = false;
  c->page = nullptr;
  c->ends_session = false;
  c->file = nullptr;
  c->file_index = -1;
  c->body_left = 0;
  c->body_sent = 0;
  c->body_total = 0;
  c->body_ends_at_file_end = false;
  c->body_pending = false;
  c->upload = nullptr;
  c->upload_left = 0;
  c->upload_received = 0;
  c->upload_total = 0;
  c->upload_name[0] = '\0';
  c->upload_path[0] = '\0';
}

int connection_wants(const Connection* c) {
  switch (c->state) {
    case CONNECTION_READING:
    case CONNECTION_RECEIVING:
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
    upload_receive(c, session, now);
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
        answer_request(c, session, now);
        if (c->state == CONNECTION_SENDING) send_answer(c, session, now);
      } else {
        close_after_answer(c, session, now);
      }
      break;
    case CONNECTION_RECEIVING:
    case CONNECTION_SENDING:
    case CONNECTION_CLOSING: connection_release(c, session); break;
    case CONNECTION_FREE: break;
  }
}

void connection_release(Connection* c, ShareSession* session) {
  if (c->state == CONNECTION_FREE) return;
  if (c->file_index >= 0) end_download(c, session);
  end_upload(c, session);
  free(c->page);
  c->page = nullptr;
  net_close(c->socket);
  c->socket = NET_INVALID_SOCKET;
  c->state = CONNECTION_FREE;
}

void connection_answer(Connection* c, const char* data, size_t len, int64_t now) {
  c->state = CONNECTION_SENDING;
  c->out = data;
  c->out_left = len;
  c->out_is_body = false;
  c->deadline = now + SEND_LIMIT_MS;
}

void connection_finish(Connection* c, ShareSession* session, int64_t now) { close_after_answer(c, session, now); }
