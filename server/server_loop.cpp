#include "server/server_loop.h"

#include <stdlib.h>

#include "server/admission.h"
#include "server/connection.h"
#include "server/page_cache.h"
#include "server/rate_meter.h"
#include "server/thumbs.h"
#include "server/upload.h"

namespace {
// Connections taken from the backlog in one turn: a peer that reconnects without end must not
// keep the loop from the connections it already has.
const int ACCEPTS_PER_TURN = 2 * CONNECTION_LIMIT;
const int HOLDS_FREED_FOR_ACCEPT = 16;  // closed when an accept finds no descriptor left
// Each raise of the wake is a byte; a few reads a turn take all those a busy window sends.
const int WAKE_READ_SIZE = 64;
const int WAKE_READS = 16;

// Connections without a slot are held open, unread and unpolled: those past their peer's share,
// those that gave way to a newcomer, and newcomers that found every slot busy answering. A slot
// that frees goes to one of them (admission_next_waiting); the rest are closed when their time
// is up or the list is full (the hold limit). Closed at once, they would come straight back: a
// peer that reopens whatever is closed keeps the backlog full of its own, and a phone waits
// behind all of them.
struct HeldConnection {
  NetSocket socket;
  uint32_t peer;
  int64_t until;
};

// Oldest first; all are held for the same time, so the oldest is also the first to go.
struct HeldList {
  HeldConnection* items;  // `capacity` entries
  uint32_t* peers;        // `capacity` entries: the peers oldest first, for admission_next_waiting
  int capacity;
  int first;
  int count;
};

HeldConnection* held_at(HeldList* held, int age) { return &held->items[(held->first + age) % held->capacity]; }

// Takes the entry `age` places from the oldest out of the list, keeping the order of the rest.
HeldConnection take_held(HeldList* held, int age) {
  HeldConnection taken = *held_at(held, age);
  for (int i = age; i > 0; i--) *held_at(held, i) = *held_at(held, i - 1);
  held->first = (held->first + 1) % held->capacity;
  held->count--;
  return taken;
}

void close_oldest_held(HeldList* held, const ConnectionIo* io) { io->close(io->context, take_held(held, 0).socket); }

void hold_connection(HeldList* held, const ConnectionIo* io, NetSocket socket, uint32_t peer, int64_t until) {
  if (held->capacity == 0) {
    io->close(io->context, socket);
    return;
  }
  if (held->count == held->capacity) close_oldest_held(held, io);
  held->count++;
  *held_at(held, held->count - 1) = {socket, peer, until};
}

void close_expired_holds(HeldList* held, const ConnectionIo* io, int64_t now) {
  while (held->count > 0 && held_at(held, 0)->until <= now) close_oldest_held(held, io);
}
}  // namespace

struct ServerLoop {
  const ConnectionIo* io;  // the sockets and the clock
  NetSocket listener;
  NetSocket wake;     // NET_INVALID_SOCKET for none
  Connection* table;  // CONNECTION_LIMIT slots
  HeldList held;
  int64_t end_at;  // when the session ends after a "/shutdown", or -1
  int64_t accept_paused_until;
  // The last turn's accepts ran out with connections perhaps still waiting: the next turn takes
  // them without waiting for the poll, which may not report the listener again (wine).
  bool backlog_left;
  bool receiving;  // receiving was on at the last turn
  RateMeter meter;
};

namespace {
Connection* free_slot(ServerLoop* loop) {
  for (int i = 0; i < CONNECTION_LIMIT; i++)
    if (loop->table[i].state == CONNECTION_FREE) return &loop->table[i];
  return nullptr;
}

// "/shutdown" ends the session a moment after its answer is out, so that the page reaches the phone.
void note_session_end(ServerLoop* loop, Connection* c, int64_t now) {
  if (connection_ended_session(c) && loop->end_at < 0) loop->end_at = now + SHUTDOWN_PAUSE_MS;
}

void hold(ServerLoop* loop, const ShareSession* session, NetSocket socket, uint32_t peer, int64_t now) {
  hold_connection(&loop->held, loop->io, socket, peer, now + session->limits.hold_past_share_ms);
}

// A connection that gives its slot away is held, to come back when one frees; one whose request
// has begun to arrive (or whose answer its peer stopped taking) is closed instead, as what
// arrived of it would be lost.
void give_way(ServerLoop* loop, ShareSession* session, Connection* c, int64_t now) {
  if (c->received > 0) {
    connection_release(c, session);
    return;
  }
  const uint32_t peer = c->peer;
  hold(loop, session, connection_take_socket(c, session), peer, now);
}

void admit(ServerLoop* loop, ShareSession* session, Connection* c, NetSocket socket, uint32_t peer, int64_t now) {
  connection_open(c, loop->io, socket, peer, session, now, loop->table);
  connection_ready(c, session, now);  // the request has often arrived with the connection
  note_session_end(loop, c, now);
}

// The held connections' peers into `peers`, oldest first, for the admission's choices.
void list_held_peers(HeldList* held) {
  for (int i = 0; i < held->count; i++) held->peers[i] = held_at(held, i)->peer;
}

// The slot admission_slot gives a connection from `peer`, weighed against those held.
int slot_for(ServerLoop* loop, const ShareSession* session, uint32_t peer, int64_t now) {
  list_held_peers(&loop->held);
  return admission_slot(loop->table, CONNECTION_LIMIT, peer, loop->held.peers, loop->held.count, now,
                        session->limits.stalled_answer_ms);
}

// Free slots go to held connections, as admission_next_waiting picks them.
void admit_held(ServerLoop* loop, ShareSession* session, int64_t now) {
  HeldList* held = &loop->held;
  for (Connection* c = free_slot(loop); c && held->count > 0; c = free_slot(loop)) {
    list_held_peers(held);
    const int chosen = admission_next_waiting(loop->table, CONNECTION_LIMIT, held->peers, held->count);
    if (chosen < 0) return;
    HeldConnection h = take_held(held, chosen);
    admit(loop, session, c, h.socket, h.peer, now);
  }
  // With the table full, the held connection next in line may still take a slot that would be
  // given to it were it new: an answer that its peer stopped taking since, say. One a turn.
  if (held->count == 0 || free_slot(loop)) return;
  list_held_peers(held);
  const int chosen = admission_next_waiting(loop->table, CONNECTION_LIMIT, held->peers, held->count);
  if (chosen < 0) return;
  const int slot = slot_for(loop, session, held->peers[chosen], now);
  if (slot < 0) return;
  HeldConnection h = take_held(held, chosen);
  give_way(loop, session, &loop->table[slot], now);
  admit(loop, session, &loop->table[slot], h.socket, h.peer, now);
}

// Takes what waits in the backlog, each into the slot admission_slot gives it or held. Whether
// the turn's accepts ran out before the backlog did.
bool accept_waiting(ServerLoop* loop, ShareSession* session, int64_t now) {
  const ConnectionIo* io = loop->io;
  for (int accepted = 0; accepted < ACCEPTS_PER_TURN; accepted++) {
    NetAcceptFailure failure = NET_ACCEPT_FAILED;
    uint32_t peer = 0;
    NetSocket client = io->accept(io->context, loop->listener, &failure, &peer);
    if (client == NET_INVALID_SOCKET) {
      if (failure == NET_ACCEPT_NONE_WAITING) return false;
      if (failure == NET_ACCEPT_RESET) continue;  // gone; the next may be waiting behind it
      if (loop->held.count == 0) {
        loop->accept_paused_until = now + session->limits.accept_pause_ms;
        return false;
      }
      // Out of descriptors: connections only held give theirs up first.
      for (int i = 0; i < HOLDS_FREED_FOR_ACCEPT && loop->held.count > 0; i++) close_oldest_held(&loop->held, io);
      continue;
    }
    const int slot = slot_for(loop, session, peer, now);
    if (slot < 0) {
      hold(loop, session, client, peer, now);
      continue;
    }
    Connection* c = &loop->table[slot];
    if (c->state != CONNECTION_FREE) give_way(loop, session, c, now);
    admit(loop, session, c, client, peer, now);
  }
  return true;
}

// Whether a turn has work without a socket being ready: a download's count follows what its
// phone acknowledged, and the window's send rate falls as time passes.
bool busy(const ServerLoop* loop) {
  if (loop->meter.rate > 0) return true;
  for (int i = 0; i < CONNECTION_LIMIT; i++) {
    const Connection* c = &loop->table[i];
    if (c->state == CONNECTION_FREE) continue;
    if ((c->state == CONNECTION_SENDING && c->answer.kind == ANSWER_FILE) || c->delivery.awaiting) return true;
  }
  return false;
}

int poll_timeout(const ServerLoop* loop, int64_t now) {
  int64_t wait = busy(loop) ? BUSY_POLL_MS : IDLE_POLL_MS;
  for (int i = 0; i < CONNECTION_LIMIT; i++) {
    const Connection* c = &loop->table[i];
    if (c->state != CONNECTION_FREE && c->deadline - now < wait) wait = c->deadline - now;
    // An archive's CRC work goes on every turn, whether or not its socket is ready.
    if (c->state == CONNECTION_SENDING && download_has_steps(&c->answer.download)) wait = 0;
  }
  if (loop->end_at >= 0 && loop->end_at - now < wait) wait = loop->end_at - now;
  const HeldList* held = &loop->held;
  if (held->count > 0 && held->items[held->first].until - now < wait) wait = held->items[held->first].until - now;
  if (loop->backlog_left && now >= loop->accept_paused_until) wait = 0;
  // The listener is not polled while accepts pause: the pause's end is due like a deadline.
  if (now < loop->accept_paused_until && loop->accept_paused_until - now < wait) wait = loop->accept_paused_until - now;
  return wait > 0 ? (int)wait : 0;
}

// What raised the wake is read in the turn that follows; a raise after this read leaves the
// socket ready for the next poll.
void read_wake_empty(ServerLoop* loop) {
  char buf[WAKE_READ_SIZE];
  for (int i = 0; i < WAKE_READS; i++)
    if (loop->io->recv(loop->io->context, loop->wake, buf, sizeof buf) <= 0) return;
}

// Each time receiving is switched on, what earlier runs left half written goes.
void note_receiving(ServerLoop* loop, const ShareSession* session) {
  bool receiving = session->receiving.load() != 0;
  if (receiving && !loop->receiving) upload_remove_leftovers(session);
  loop->receiving = receiving;
}

}  // namespace

void server_loop_turn(ServerLoop* loop, ShareSession* session) {
  note_receiving(loop, session);
  NetPollEntry entries[CONNECTION_LIMIT + 2];
  Connection* owners[CONNECTION_LIMIT + 2];
  int count = 0;
  const ConnectionIo* io = loop->io;
  int64_t now = io->now_ms(io->context);
  admit_held(loop, session, now);
  // Polled even with every slot taken: who waits in the backlog is weighed against the table
  // rather than served first come.
  const bool accepting = now >= loop->accept_paused_until;
  int listener_at = -1, wake_at = -1;
  if (accepting) {
    listener_at = count;
    entries[count] = {loop->listener, NET_POLL_READ, 0};
    owners[count++] = nullptr;
  }
  if (loop->wake != NET_INVALID_SOCKET) {
    wake_at = count;
    entries[count] = {loop->wake, NET_POLL_READ, 0};
    owners[count++] = nullptr;
  }
  for (int i = 0; i < CONNECTION_LIMIT; i++) {
    Connection* c = &loop->table[i];
    if (c->state == CONNECTION_FREE) continue;
    entries[count] = {c->socket, connection_wants(c), 0};
    owners[count++] = c;
  }
  int ready = io->poll(io->context, entries, count, poll_timeout(loop, now));
  now = io->now_ms(io->context);
  // Before any connection looks for news: what was raised before this read is seen below.
  if (wake_at >= 0 && ready > 0 && entries[wake_at].ready) read_wake_empty(loop);
  bool listener_ready = accepting && loop->backlog_left;
  for (int i = 0; i < count && ready > 0; i++) {
    if (!entries[i].ready) continue;
    if (owners[i]) {
      connection_ready(owners[i], session, now);
      note_session_end(loop, owners[i], now);
    } else if (i == listener_at) {
      listener_ready = true;
    }
  }
  // After the ready connections: a slot they freed is there for the backlog's newcomers.
  loop->backlog_left = listener_ready && accept_waiting(loop, session, now);
  for (int i = 0; i < CONNECTION_LIMIT; i++) {
    Connection* c = &loop->table[i];
    connection_tick(c, session, now);
    if (c->state != CONNECTION_FREE && now >= c->deadline) {
      connection_expired(c, session, now);
      note_session_end(loop, c, now);
    }
  }
  close_expired_holds(&loop->held, io, now);
  session->transfers.bytes_per_second.store(rate_meter_update(&loop->meter, now, session->transfers.bytes_sent.load()));
  if (loop->end_at >= 0 && now >= loop->end_at) session->running.store(0);
}

ServerLoop* server_loop_open(const ConnectionIo* io, NetSocket listener, NetSocket wake, int hold_capacity) {
  if (hold_capacity < 0) hold_capacity = 0;
  ServerLoop* loop = (ServerLoop*)malloc(sizeof(ServerLoop));
  if (!loop) return nullptr;
  loop->io = io;
  loop->listener = listener;
  loop->wake = wake;
  loop->table = (Connection*)malloc(sizeof(Connection) * CONNECTION_LIMIT);
  loop->held.capacity = hold_capacity;
  loop->held.items = (HeldConnection*)malloc(sizeof(HeldConnection) * (size_t)(hold_capacity + 1));
  loop->held.peers = (uint32_t*)malloc(sizeof(uint32_t) * (size_t)(hold_capacity + 1));
  loop->held.first = loop->held.count = 0;
  if (!loop->table || !loop->held.items || !loop->held.peers) {
    free(loop->table);
    free(loop->held.items);
    free(loop->held.peers);
    free(loop);
    return nullptr;
  }
  for (int i = 0; i < CONNECTION_LIMIT; i++) connection_clear(&loop->table[i]);
  loop->end_at = -1;
  loop->accept_paused_until = 0;
  loop->backlog_left = false;
  loop->receiving = false;
  rate_meter_clear(&loop->meter);
  return loop;
}

void server_loop_close(ServerLoop* loop, ShareSession* session) {
  for (int i = 0; i < CONNECTION_LIMIT; i++) {
    connection_tell_ended(&loop->table[i]);
    connection_release(&loop->table[i], session);
  }
  while (loop->held.count > 0) close_oldest_held(&loop->held, loop->io);
  session->transfers.bytes_per_second.store(0);
  free(loop->table);
  free(loop->held.items);
  free(loop->held.peers);
  free(loop);
}

unsigned server_loop(ShareSession* session) {
  // The listener does not change while this thread lives; stop_server closes it after the join.
  NetSocket listener = session->listen_socket;
  const int spare = net_spare_sockets();
  const int hold_capacity = spare < session->limits.hold_limit ? spare : session->limits.hold_limit;
  const NetSocket wake = server_wake_open(&session->wake);
  ServerLoop* loop = nullptr;
  if (wake != NET_INVALID_SOCKET && net_set_nonblocking(listener) == 0)
    loop = server_loop_open(connection_system_io(), listener, wake, hold_capacity);
  if (!loop) {
    server_wake_close(&session->wake);
    session->server_failed.store(1);
    return 0;
  }
  // The thumbnails live as long as the serving: an answer may point into them until it is released.
  session->thumbs = thumbs_start(session, platform_thumb_maker());
  session->pages = page_cache_make();  // none when memory is short: each page is then built anew
  while (session->running.load() != 0) server_loop_turn(loop, session);
  server_loop_close(loop, session);
  page_cache_free(session->pages);
  session->pages = nullptr;
  thumbs_stop(session->thumbs);
  session->thumbs = nullptr;
  server_wake_close(&session->wake);
  return 0;
}
