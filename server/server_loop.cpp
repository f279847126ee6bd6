#include "server/server_loop.h"

#include <stdlib.h>

#include "platform/thread.h"
#include "server/connection.h"
#include "server/rate_meter.h"
#include "server/upload.h"

namespace {
const int ACCEPT_PAUSE_MS = 10;  // after a failed accept (out of descriptors), before the next try
// Connections taken from the backlog in one turn: a peer that reconnects without end must not
// keep the loop from the connections it already has.
const int ACCEPTS_PER_TURN = 2 * CONNECTION_LIMIT;
// Connections past their peer's share are held open, unread and unpolled, until their time is
// up or the list is full. Closed at once, they would come straight back: a peer that reopens
// whatever is closed keeps the backlog full of its own, and a phone waits behind all of them.
const int HOLD_LIMIT = 1024;
const int HOLDS_FREED_FOR_ACCEPT = 16;  // closed when an accept finds no descriptor left

struct HeldConnection {
  NetSocket socket;
  int64_t until;
};

// Oldest first; all are held for the same time, so the oldest is also the first to go.
struct HeldList {
  HeldConnection* items;  // `capacity` entries
  int capacity;
  int first;
  int count;
};

void close_oldest_held(HeldList* held) {
  net_close(held->items[held->first].socket);
  held->first = (held->first + 1) % held->capacity;
  held->count--;
}

void hold_connection(HeldList* held, NetSocket socket, int64_t until) {
  if (held->capacity == 0) {
    net_close(socket);
    return;
  }
  if (held->count == held->capacity) close_oldest_held(held);
  held->items[(held->first + held->count) % held->capacity] = {socket, until};
  held->count++;
}

void close_expired_holds(HeldList* held, int64_t now) {
  while (held->count > 0 && held->items[held->first].until <= now) close_oldest_held(held);
}

struct LoopState {
  Connection* table;  // CONNECTION_LIMIT slots
  HeldList held;
  int64_t end_at;  // when the session ends after a "/shutdown", or -1
  int64_t accept_paused_until;
  bool receiving;  // receiving was on at the last turn
  RateMeter meter;
};

Connection* free_slot(LoopState* loop) {
  for (int i = 0; i < CONNECTION_LIMIT; i++)
    if (loop->table[i].state == CONNECTION_FREE) return &loop->table[i];
  return nullptr;
}

// "/shutdown" ends the session a moment after its answer is out, so that the page reaches the phone.
void note_session_end(LoopState* loop, Connection* c, int64_t now) {
  if (connection_ended_session(c) && loop->end_at < 0) loop->end_at = now + SHUTDOWN_PAUSE_MS;
}

// The slot for a new connection from `peer`: a free one while the peer holds less than its
// share; past it, the peer's own oldest connection still waiting for its request gives way (and
// is held); null (the new one is held instead) when all the peer holds are busy answering.
Connection* slot_for_peer(LoopState* loop, ShareSession* session, uint32_t peer, Connection* free, int64_t now) {
  int held = 0;
  Connection* oldest_waiting = nullptr;
  for (int i = 0; i < CONNECTION_LIMIT; i++) {
    Connection* c = &loop->table[i];
    if (c->state == CONNECTION_FREE || c->peer != peer) continue;
    held++;
    if (connection_waiting_for_request(c) && (!oldest_waiting || c->opened_at < oldest_waiting->opened_at))
      oldest_waiting = c;
  }
  if (held < PEER_SHARE) return free;
  if (oldest_waiting)
    hold_connection(&loop->held, connection_take_socket(oldest_waiting, session),
                    now + session->limits.hold_past_share_ms);
  return oldest_waiting;
}

void accept_waiting(LoopState* loop, ShareSession* session, NetSocket listener, int64_t now) {
  int accepted = 0;
  for (Connection* c = free_slot(loop); c && accepted < ACCEPTS_PER_TURN; c = free_slot(loop), accepted++) {
    bool none_waiting = false;
    uint32_t peer = 0;
    NetSocket client = net_accept(listener, &none_waiting, &peer);
    if (client == NET_INVALID_SOCKET) {
      if (none_waiting) return;
      if (loop->held.count == 0) {
        loop->accept_paused_until = now + ACCEPT_PAUSE_MS;
        return;
      }
      // Out of descriptors: connections only held give theirs up first.
      for (int i = 0; i < HOLDS_FREED_FOR_ACCEPT && loop->held.count > 0; i++) close_oldest_held(&loop->held);
      continue;
    }
    c = slot_for_peer(loop, session, peer, c, now);
    if (!c) {
      // The peer holds its share, all of it busy answering.
      hold_connection(&loop->held, client, now + session->limits.hold_past_share_ms);
      continue;
    }
    connection_open(c, client, peer, session, now);
    connection_ready(c, session, now);  // the request has often arrived with the connection
    note_session_end(loop, c, now);
  }
}

int poll_timeout(const LoopState* loop, int64_t now) {
  int64_t wait = POLL_LIMIT_MS;
  for (int i = 0; i < CONNECTION_LIMIT; i++) {
    const Connection* c = &loop->table[i];
    if (c->state != CONNECTION_FREE && c->deadline - now < wait) wait = c->deadline - now;
    // An archive's CRC work goes on every turn, whether or not its socket is ready.
    if (c->state == CONNECTION_SENDING && download_has_steps(&c->answer.download)) wait = 0;
  }
  if (loop->end_at >= 0 && loop->end_at - now < wait) wait = loop->end_at - now;
  const HeldList* held = &loop->held;
  if (held->count > 0 && held->items[held->first].until - now < wait) wait = held->items[held->first].until - now;
  return wait > 0 ? (int)wait : 0;
}

// Each time receiving is switched on, what earlier runs left half written goes.
void note_receiving(LoopState* loop, const ShareSession* session) {
  bool receiving = session->receiving.load() != 0;
  if (receiving && !loop->receiving) upload_remove_leftovers(session);
  loop->receiving = receiving;
}

void serve_once(LoopState* loop, ShareSession* session, NetSocket listener) {
  note_receiving(loop, session);
  NetPollEntry entries[CONNECTION_LIMIT + 1];
  Connection* owners[CONNECTION_LIMIT + 1];
  int count = 0;
  int64_t now = monotonic_ms();
  // With every slot taken the listener is left out: the rest wait in the backlog.
  if (free_slot(loop) && now >= loop->accept_paused_until) {
    entries[count] = {listener, NET_POLL_READ, 0};
    owners[count++] = nullptr;
  }
  for (int i = 0; i < CONNECTION_LIMIT; i++) {
    Connection* c = &loop->table[i];
    if (c->state == CONNECTION_FREE) continue;
    entries[count] = {c->socket, connection_wants(c), 0};
    owners[count++] = c;
  }
  int ready = net_poll(entries, count, poll_timeout(loop, now));
  now = monotonic_ms();
  for (int i = 0; i < count && ready > 0; i++) {
    if (!entries[i].ready) continue;
    if (owners[i]) {
      connection_ready(owners[i], session, now);
      note_session_end(loop, owners[i], now);
    } else {
      accept_waiting(loop, session, listener, now);
    }
  }
  for (int i = 0; i < CONNECTION_LIMIT; i++) {
    Connection* c = &loop->table[i];
    connection_tick(c, session, now);
    if (c->state != CONNECTION_FREE && now >= c->deadline) {
      connection_expired(c, session, now);
      note_session_end(loop, c, now);
    }
  }
  close_expired_holds(&loop->held, now);
  session->transfers.bytes_per_second.store(rate_meter_update(&loop->meter, now, session->transfers.bytes_sent.load()));
  if (loop->end_at >= 0 && now >= loop->end_at) session->running.store(0);
}
}  // namespace

unsigned server_loop(ShareSession* session) {
  // The listener does not change while this thread lives; stop_server closes it after the join.
  NetSocket listener = session->listen_socket;
  LoopState loop;
  loop.table = (Connection*)malloc(sizeof(Connection) * CONNECTION_LIMIT);
  const int spare = net_spare_sockets();
  loop.held.capacity = spare < HOLD_LIMIT ? spare : HOLD_LIMIT;
  loop.held.items = (HeldConnection*)malloc(sizeof(HeldConnection) * (size_t)(loop.held.capacity + 1));
  loop.held.first = loop.held.count = 0;
  loop.end_at = -1;
  loop.accept_paused_until = 0;
  loop.receiving = false;
  rate_meter_clear(&loop.meter);
  if (!loop.table || !loop.held.items || net_set_nonblocking(listener) != 0) {
    // Nothing can be served: the session goes on until the window ends it.
    while (session->running.load() != 0) sleep_ms(POLL_LIMIT_MS);
    free(loop.table);
    free(loop.held.items);
    return 0;
  }
  for (int i = 0; i < CONNECTION_LIMIT; i++) {
    loop.table[i].state = CONNECTION_FREE;
    loop.table[i].socket = NET_INVALID_SOCKET;
  }
  while (session->running.load() != 0) serve_once(&loop, session, listener);
  for (int i = 0; i < CONNECTION_LIMIT; i++) connection_release(&loop.table[i], session);
  while (loop.held.count > 0) close_oldest_held(&loop.held);
  session->transfers.bytes_per_second.store(0);
  free(loop.table);
  free(loop.held.items);
  return 0;
}
