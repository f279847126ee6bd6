#include "server/admission.h"

namespace {
// Whether connection a gives way before b: from an address holding more (a_holds, b_holds),
// then the one that has waited longer.
bool gives_way_before(const Connection* a, int a_holds, const Connection* b, int b_holds) {
  if (a_holds != b_holds) return a_holds > b_holds;
  return a->opened_at < b->opened_at;
}

// Of two transfers, whether a gives way before b: from an address holding more, then the one
// that has moved less, so that the least work is lost.
bool transfer_gives_way_before(const Connection* a, int a_holds, const Connection* b, int b_holds) {
  if (a_holds != b_holds) return a_holds > b_holds;
  return a->moved < b->moved;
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

// What a phone holds while it loads its page and one download: never given way to an address
// holding as many or more, its held connections counted.
const int FEW_TRANSFERS = 2;

// Addresses seen so far, up to one more than the table holds: past that, the share is one.
struct AddressSet {
  uint32_t items[CONNECTION_LIMIT + 1];
  int count;
};

void note_address(AddressSet* set, uint32_t address) {
  if (set->count > CONNECTION_LIMIT) return;
  for (int i = 0; i < set->count; i++)
    if (set->items[i] == address) return;
  set->items[set->count++] = address;
}

// A connection that may give way although it is under way (admission_slot's last rule), or -1.
// `own` is what the newcomer's address holds of the table, `own_all` with its held connections.
int transfer_giving_way(const Connection* table, int count, int own, int own_all, int share) {
  if (own >= share) return -1;
  int victim = -1, victim_holds = 0;
  for (int i = 0; i < count; i++) {
    const Connection* c = &table[i];
    if (c->state == CONNECTION_FREE) continue;
    const int holds = peer_connections(table, count, c->peer);
    if (holds <= share || holds <= own) continue;
    // A stranger whose connections wait, held, beyond the table still holds them.
    if (holds <= FEW_TRANSFERS && own_all >= holds) continue;
    if (victim < 0 || transfer_gives_way_before(c, holds, &table[victim], victim_holds)) {
      victim = i;
      victim_holds = holds;
    }
  }
  return victim;
}
}  // namespace

int peer_connections(const Connection* table, int count, uint32_t peer) {
  int held = 0;
  for (int i = 0; i < count; i++) held += table[i].state != CONNECTION_FREE && table[i].peer == peer;
  return held;
}

int admission_share(const Connection* table, int count, uint32_t newcomer, const uint32_t* waiting, int waiting_count) {
  AddressSet wanting;
  wanting.count = 0;
  note_address(&wanting, newcomer);
  for (int i = 0; i < count; i++)
    if (table[i].state != CONNECTION_FREE) note_address(&wanting, table[i].peer);
  for (int i = 0; i < waiting_count && wanting.count <= CONNECTION_LIMIT; i++) note_address(&wanting, waiting[i]);
  const int share = CONNECTION_LIMIT / wanting.count;
  return share < 1 ? 1 : share > PEER_SHARE ? PEER_SHARE : share;
}

int admission_slot(const Connection* table, int count, uint32_t newcomer, const uint32_t* waiting, int waiting_count,
                   int64_t now, int64_t stalled_ms) {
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
  if (victim >= 0) return victim;
  const int share = admission_share(table, count, newcomer, waiting, waiting_count);
  int own_all = own;
  for (int i = 0; i < waiting_count; i++) own_all += waiting[i] == newcomer;
  return transfer_giving_way(table, count, own, own_all, share);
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
