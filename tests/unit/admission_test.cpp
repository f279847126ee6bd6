// Who gets a slot: a table of connections from many addresses, and which one gives way to a
// newcomer or which held one comes in when a slot frees.
#include <gtest/gtest.h>

#include <vector>

#include "server/admission.h"

namespace {
const uint32_t NEWCOMER = 0x0A0000FE;  // 10.0.0.254
uint32_t address(int n) { return 0x0A000000u + (uint32_t)n; }

// `count` slots from one address, opened one after another from `opened_at`.
struct Group {
  uint32_t peer;
  int count;
  ConnectionState state;
  int64_t opened_at;
  bool stalled = false;  // sending, and its peer has taken nothing for STALLED_MS
};
const int64_t NOW = 100000, STALLED_MS = 2000;

std::vector<Connection> table_of(const std::vector<Group>& groups) {
  std::vector<Connection> table(CONNECTION_LIMIT);
  for (Connection& c : table) c.state = CONNECTION_FREE;
  size_t at = 0;
  for (const Group& g : groups)
    for (int i = 0; i < g.count && at < table.size(); i++, at++) {
      table[at].state = g.state;
      table[at].peer = g.peer;
      table[at].opened_at = g.opened_at + i;
      table[at].progressed_at = g.stalled ? NOW - STALLED_MS : NOW - STALLED_MS + 1;
    }
  return table;
}

// Each of `addresses` addresses holding `each` waiting connections, the first oldest.
std::vector<Group> spread(int addresses, int each) {
  std::vector<Group> groups;
  for (int a = 0; a < addresses; a++) groups.push_back({address(a + 1), each, CONNECTION_READING, 1000 + 100 * a});
  return groups;
}

const int NONE = -1, FREE = -2;
}  // namespace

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
      {"every address busy answering or receiving",
       {{address(1), 12, SENDING, 0}, {address(2), 12, RECEIVING, 0}, {address(3), 8, SENDING, 0}},
       NEWCOMER,
       NONE,
       0},
      {"only addresses holding no more than the newcomer wait",
       {{address(1), 12, SENDING, 0},
        {address(2), 10, SENDING, 0},
        {address(3), 5, WAITING, 0},
        {NEWCOMER, 5, SENDING, 0}},
       NEWCOMER,
       NONE,
       0},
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
      {"one that took bytes a moment ago does not",
       {{address(1), 12, SENDING, 0}, {address(2), 12, SENDING, 0}, {address(3), 8, SENDING, 0}},
       NEWCOMER,
       NONE,
       0},
  };
  for (const Case& c : cases) {
    std::vector<Connection> table = table_of(c.groups);
    const int slot = admission_slot(table.data(), CONNECTION_LIMIT, c.newcomer, NOW, STALLED_MS);
    if (c.peer == NONE) {
      EXPECT_EQ(slot, -1) << c.what;
      continue;
    }
    ASSERT_GE(slot, 0) << c.what;
    if (c.peer == FREE) {
      EXPECT_EQ(table[slot].state, CONNECTION_FREE) << c.what;
      continue;
    }
    EXPECT_TRUE(connection_may_give_way(&table[slot], NOW, STALLED_MS)) << c.what;
    EXPECT_EQ(table[slot].peer, (uint32_t)c.peer) << c.what;
    EXPECT_EQ(table[slot].opened_at, c.opened_at) << c.what;
  }
}

TEST(Admission, AFreeSlotGoesToTheHeldConnectionOfTheAddressHoldingFewest) {
  std::vector<Connection> table =
      table_of({{address(1), PEER_SHARE, CONNECTION_READING, 0}, {address(2), 3, CONNECTION_SENDING, 0}});
  struct Case {
    const char* what;
    std::vector<uint32_t> waiting;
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
