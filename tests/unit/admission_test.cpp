// Who gets a slot: a table of connections from many addresses, and which one gives way to a
// newcomer or which held one comes in when a slot frees.
#include <gtest/gtest.h>

#include <vector>

#include "server/admission.h"

namespace {
// Checks the choice of a slot with plain calls on tables built in memory, with no sockets and a
// fixed clock. Each case lists groups of connections, table_of lays them out, slot_for asks
// admission_slot for an index, and expect_slot compares the connection found there by address and
// opening time. The other two calls tested pick the held connection that comes in next and work
// out an address's share. The expected times follow from the formulas in table_of, so a change
// there changes the rows.
const uint32_t NEWCOMER = 0x0A0000FE;  // 10.0.0.254
uint32_t address(int n) { return 0x0A000000u + (uint32_t)n; }

// `count` slots from one address, opened one after another from `opened_at`.
struct Group {
  uint32_t peer;
  int count;
  ConnectionState state;
  int64_t opened_at;
  bool stalled = false;  // sending, and its peer has taken nothing for STALLED_MS
  int64_t moved = 0;     // what its newest connection has moved; each older one 10 bytes more
};
const int64_t NOW = 100000, STALLED_MS = 2000;

std::vector<Connection> table_of(const std::vector<Group>& groups) {
  std::vector<Connection> table(CONNECTION_LIMIT);
  for (Connection& c : table) c.state = CONNECTION_FREE;
  size_t at = 0;
  // Groups take consecutive slots: the rest of the table stays free, and connections past its end
  // are dropped, so the counts of a full row must sum to 32.
  for (const Group& g : groups)
    for (int i = 0; i < g.count && at < table.size(); i++, at++) {
      table[at].state = g.state;
      table[at].peer = g.peer;
      table[at].opened_at = g.opened_at + i;
      // A stalled group last progressed at 98000, exactly STALLED_MS before NOW, the others at
      // 98001: the cases hold the limit to the millisecond.
      table[at].progressed_at = g.stalled ? NOW - STALLED_MS : NOW - STALLED_MS + 1;
      // The newest has moved least: of 12 opened from 0 with moved 40, the first has 150 and the
      // last, opened at 11, has 40. The oldest and the least moved of a larger group thus differ,
      // and a case can tell which rule chose.
      table[at].moved = g.moved + 10 * (g.count - 1 - i);
    }
  return table;
}

// Each of `addresses` addresses holding `each` waiting connections, the first oldest.
std::vector<Group> spread(int addresses, int each) {
  std::vector<Group> groups;
  for (int a = 0; a < addresses; a++) groups.push_back({address(a + 1), each, CONNECTION_READING, 1000 + 100 * a});
  return groups;
}

// An address widened to int64_t is never negative, so neither marker can equal a real peer.
const int NONE = -1, FREE = -2;

// The slot admission_slot gives `newcomer`, with connections from `waiting` held meanwhile.
int slot_for(const std::vector<Connection>& table, uint32_t newcomer, const std::vector<uint32_t>& waiting = {}) {
  return admission_slot(table.data(), CONNECTION_LIMIT, newcomer, waiting.data(), (int)waiting.size(), NOW, STALLED_MS);
}

// Whether the slot is what a case expects: FREE, NONE (the newcomer waits), or the connection of
// `peer` opened at `opened_at`.
void expect_slot(const std::vector<Connection>& table, int slot, int64_t peer, int64_t opened_at, const char* what) {
  // Tested before the slot serves as an index, since a newcomer that waits gets -1. The ASSERT_GE
  // below leaves only this function, so the caller's loop goes on to its next case.
  if (peer == NONE) {
    EXPECT_EQ(slot, -1) << what;
    return;
  }
  ASSERT_GE(slot, 0) << what;
  if (peer == FREE) {
    EXPECT_EQ(table[slot].state, CONNECTION_FREE) << what;
    return;
  }
  EXPECT_EQ(table[slot].peer, (uint32_t)peer) << what;
  EXPECT_EQ(table[slot].opened_at, opened_at) << what;
}
}  // namespace

// Together the rows fix an order. A newcomer at its share, twelve here, gets its own oldest
// waiting connection or nothing, even with slots free. Otherwise a free slot comes first, then the
// oldest waiting or stalled connection of the greediest address that has one and holds more than
// the newcomer, and last the transfer that moved least.
TEST(Admission, ANewAddressGetsInAtTheExpenseOfTheGreediest) {
  const ConnectionState WAITING = CONNECTION_READING, SENDING = CONNECTION_SENDING, RECEIVING = CONNECTION_RECEIVING;
  struct Case {
    const char* what;
    std::vector<Group> groups;
    uint32_t newcomer;
    // The slot's expected occupant: FREE, NONE (the newcomer waits), or the peer and opened_at of
    // the connection that gives way.
    int64_t peer;
    int64_t opened_at;
  } cases[] = {
      {"a free slot", {{address(1), 20, WAITING, 0}}, NEWCOMER, FREE, 0},
      {"three addresses fill the table: the older of the two greediest",
       {{address(1), 12, WAITING, 500}, {address(2), 12, WAITING, 100}, {address(3), 8, WAITING, 0}},
       NEWCOMER,
       address(2),
       100},
      {"thirty-two addresses of one each: the oldest", spread(32, 1), NEWCOMER, address(1), 1000},
      {"ten addresses, uneven: the oldest of the greediest",
       [] {
         // These 24 and two groups of 4 fill the table. The eight addresses have the older
         // connections but hold only 3 each, so holding more counts before age; between the two
         // with 4, 4000 is older than 5000.
         auto g = spread(8, 3);
         g.push_back({address(9), 4, WAITING, 5000});
         g.push_back({address(10), 4, WAITING, 4000});
         return g;
       }(),
       NEWCOMER, address(10), 4000},
      {"the newcomer holds as many as anyone", spread(32, 1), address(7), NONE, 0},
      {"the newcomer holds as many, two each", spread(16, 2), address(7), NONE, 0},
      {"the greediest only answers: the next greediest gives way",
       {{address(1), 12, SENDING, 0}, {address(2), 11, WAITING, 300}, {address(3), 9, WAITING, 200}},
       NEWCOMER,
       address(2),
       300},
      {"every address busy answering or receiving: the transfer that moved least, of the greediest",
       {{address(1), 12, SENDING, 0, false, 500},
        {address(2), 12, RECEIVING, 0, false, 40},
        {address(3), 8, SENDING, 0}},
       NEWCOMER,
       address(2),
       11},
      {"only addresses holding no more than the newcomer wait: an answer of the greediest",
       {{address(1), 12, SENDING, 0},
        {address(2), 10, SENDING, 0},
        {address(3), 5, WAITING, 0},
        {NEWCOMER, 5, SENDING, 0}},
       NEWCOMER,
       address(1),
       11},
      {"the newcomer at its share: its own oldest waiting, though slots are free",
       {{NEWCOMER, 4, SENDING, 0}, {NEWCOMER, 8, WAITING, 700}},
       NEWCOMER,
       NEWCOMER,
       700},
      {"the newcomer at its share, all of it answering", {{NEWCOMER, 12, SENDING, 0}}, NEWCOMER, NONE, 0},
      {"a download its phone stopped reading gives way as a waiting connection does",
       {{address(1), 11, SENDING, 0},
        {address(1), 1, SENDING, 50, true},
        {address(2), 12, SENDING, 0},
        {address(3), 8, SENDING, 0}},
       NEWCOMER,
       address(1),
       50},
      {"one that took bytes a moment ago gives way only as a transfer past its share",
       {{address(1), 12, SENDING, 0, false, 5}, {address(2), 12, SENDING, 0}, {address(3), 8, SENDING, 0}},
       NEWCOMER,
       address(2),
       11},
  };
  for (const Case& c : cases) {
    std::vector<Connection> table = table_of(c.groups);
    const int slot = slot_for(table, c.newcomer);
    expect_slot(table, slot, c.peer, c.opened_at, c.what);
  }
}

TEST(Admission, AFreeSlotGoesToTheHeldConnectionOfTheAddressHoldingFewest) {
  std::vector<Connection> table =
      table_of({{address(1), PEER_SHARE, CONNECTION_READING, 0}, {address(2), 3, CONNECTION_SENDING, 0}});
  struct Case {
    const char* what;
    std::vector<uint32_t> waiting;
    // An index into waiting, which runs from oldest to youngest, or -1. In the second row the
    // addresses hold 3, PEER_SHARE, 0 and 0, so the first of the two zeros, index 2, comes in.
    int chosen;
  } cases[] = {
      {"none held", {}, -1},
      {"the one with nothing in the table, though younger", {address(2), address(1), NEWCOMER, NEWCOMER}, 2},
      {"of equals, the oldest", {address(2), address(2)}, 0},
      {"an address at its share waits on", {address(1), address(1)}, -1},
      {"fewer before older", {address(1), address(2), address(3)}, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(admission_next_waiting(table.data(), CONNECTION_LIMIT, c.waiting.data(), (int)c.waiting.size()), c.chosen)
        << c.what;
}

// Steady readers hold every slot: none is stalled, and yet a newcomer below its share (the table
// divided among the addresses that want a slot) gets in, in the place of the transfer that has
// moved least of the address holding the most above its share.
TEST(Admission, TransfersPastTheirAddressShareGiveWayToANewcomer) {
  // Named from the phone's side: a phone that reads is one the server sends to. CONNECTION_READING
  // is something else, a connection that still waits, as in the first test.
  const ConnectionState READING = CONNECTION_SENDING, UPLOADING = CONNECTION_RECEIVING;
  // Thirty addresses of one reader each but two, which hold two; the second moved less.
  auto thirty = [](ConnectionState state) {
    std::vector<Group> g;
    // These have moved only 50, less than either address with two, so a choice by bytes alone
    // would take one of them. 28 + 2 + 2 fill the table.
    for (int a = 1; a <= 28; a++) g.push_back({address(a), 1, state, 100 * a, false, 50});
    g.push_back({address(29), 2, state, 5000, false, 900});
    g.push_back({address(30), 2, state, 6000, false, 300});
    return g;
  };
  std::vector<uint32_t> twenty_waiting;
  // Twenty distinct addresses, none of them in the tables: with three in the table and the
  // newcomer, 32 / 24 rounds down to a share of 1.
  for (int a = 0; a < 20; a++) twenty_waiting.push_back(address(100 + a));
  struct Case {
    const char* what;
    std::vector<Group> groups;
    uint32_t newcomer;
    // Repeats of an address count once toward the share, yet each held connection of the
    // newcomer's address counts as one it holds: with three held, address(99) cannot displace an
    // address holding 2; with one held, it can.
    std::vector<uint32_t> waiting;
    // The 32 slots divided by the distinct addresses in the table, held or newly come, rounded
    // down: 32 / 4 = 8, 32 / 5 = 6, 32 / 31 = 1. It stays between 1 and PEER_SHARE: 53 addresses
    // still give 1, and two give PEER_SHARE, not 16.
    int share;  // admission_share's
    int64_t peer;
    int64_t opened_at;
  } cases[] = {
      {"one address reading twelve: a free slot", {{address(1), 12, READING, 0}}, NEWCOMER, {}, PEER_SHARE, FREE, 0},
      {"three addresses reading 11, 11, 10: the least moved of the greediest",
       {{address(1), 11, READING, 0, false, 700},
        {address(2), 11, READING, 100, false, 20},
        {address(3), 10, READING, 200}},
       NEWCOMER,
       {},
       8,
       address(2),
       110},
      {"three addresses uploading 11, 11, 10: uploads give way as downloads do",
       {{address(1), 11, UPLOADING, 0, false, 30},
        {address(2), 11, UPLOADING, 100, false, 700},
        {address(3), 10, UPLOADING, 200}},
       NEWCOMER,
       {},
       8,
       address(1),
       10},
      {"thirty addresses: of the two holding two, the one that moved less",
       thirty(READING),
       NEWCOMER,
       {},
       1,
       address(30),
       6001},
      {"thirty addresses, the newcomer one of those holding one", thirty(READING), address(5), {}, 1, NONE, 0},
      {"a phone with two never gives way to an address holding as many", thirty(READING), address(29), {}, 1, NONE, 0},
      {"a phone with two never gives way to a stranger holding none of the table but three held",
       thirty(READING),
       address(99),
       {address(99), address(1), address(99), address(99)},
       1,
       NONE,
       0},
      {"but to a newcomer held alone", thirty(READING), address(99), {address(99), address(1)}, 1, address(30), 6001},
      {"a phone with two never gives way to an address holding more",
       [] {
         std::vector<Group> g;
         // With the newcomer's 4 these 28 fill the table; 32 / 15 gives a share of 2, which the
         // newcomer is past and the others only meet.
         for (int a = 1; a <= 14; a++) g.push_back({address(a), 2, READING, 100 * a});
         g.push_back({address(20), 4, READING, 0});
         return g;
       }(),
       address(20),
       {},
       2,
       NONE,
       0},
      {"a newcomer holding some, still below its share",
       {{address(1), 12, READING, 0}, {address(2), 12, READING, 100, false, 5}, {NEWCOMER, 8, READING, 200}},
       NEWCOMER,
       {},
       10,
       address(1),
       11},
      {"addresses held for a slot shrink the share: holding 8, the newcomer is past it",
       {{address(1), 12, READING, 0}, {address(2), 12, READING, 100}, {NEWCOMER, 8, READING, 200}},
       NEWCOMER,
       {address(7), address(8), address(7), NEWCOMER, address(1)},
       6,
       NONE,
       0},
      {"many held: the share is one, and an address holding more gives way",
       {{address(1), 11, READING, 0}, {address(2), 11, READING, 100, false, 1}, {address(3), 10, READING, 200}},
       NEWCOMER,
       twenty_waiting,
       1,
       address(1),
       10},
      {"thirty-two addresses of one each: nobody is past its share",
       [] {
         std::vector<Group> g = spread(32, 1);
         // spread makes waiting connections, which can give way without being past a share, as in
         // the first test; sending ones must be past it.
         for (Group& each : g) each.state = CONNECTION_SENDING;
         return g;
       }(),
       NEWCOMER, twenty_waiting, 1, NONE, 0},
  };
  for (const Case& c : cases) {
    std::vector<Connection> table = table_of(c.groups);
    EXPECT_EQ(admission_share(table.data(), CONNECTION_LIMIT, c.newcomer, c.waiting.data(), (int)c.waiting.size()),
              c.share)
        << c.what;
    expect_slot(table, slot_for(table, c.newcomer, c.waiting), c.peer, c.opened_at, c.what);
  }
}
