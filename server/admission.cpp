#include "server/admission.h"

namespace {
// Whether connection a gives way before b: from an address holding more (a_holds, b_holds),
// then the one that has waited longer.
bool gives_way_before(const Connection* a, int a_holds, const Connection* b, int b_holds) {
  if (a_holds != b_holds) return a_holds > b_holds;
  return a->opened_at < b->opened_at;
}

// The newcomer's own connection that has waited longest for its request, or -1.
int own_oldest_waiting(const Connection* table, int count, uint32_t newcomer) {
  int oldest = -1;
  for (int i = 0; i < count; i++) {
    const Connection* c = &table[i];
    if (c->state == CONNECTION_FREE || c->peer != newcomer || !connection_waiting_for_request(c)) continue;
    if (oldest < 0 || c->opened_at < table[oldest].opened_at) oldest = i;
  }
  return oldest;
}
}  // namespace

int peer_connections(const Connection* table, int count, uint32_t peer) {
  int held = 0;
  for (int i = 0; i < count; i++) held += table[i].state != CONNECTION_FREE && table[i].peer == peer;
  return held;
}

int admission_slot(const Connection* table, int count, uint32_t newcomer, int64_t now, int64_t stalled_ms) {
  const int own = peer_connections(table, count, newcomer);
  if (own >= PEER_SHARE) return own_oldest_waiting(table, count, newcomer);
  int victim = -1, victim_holds = 0;
  for (int i = 0; i < count; i++) {
    const Connection* c = &table[i];
    if (c->state == CONNECTION_FREE) return i;
    if (!connection_may_give_way(c, now, stalled_ms)) continue;
    const int holds = peer_connections(table, count, c->peer);
    if (holds > own && (victim < 0 || gives_way_before(c, holds, &table[victim], victim_holds))) {
      victim = i;
      victim_holds = holds;
    }
  }
  return victim;
}

int admission_next_waiting(const Connection* table, int count, const uint32_t* waiting, int waiting_count) {
  int chosen = -1, chosen_holds = PEER_SHARE;
  for (int i = 0; i < waiting_count; i++) {
    const int holds = peer_connections(table, count, waiting[i]);
    if (holds < chosen_holds) {
      chosen = i;
      chosen_holds = holds;
    }
    if (chosen_holds == 0) break;  // none comes before the oldest of an address with nothing
  }
  return chosen;
}
