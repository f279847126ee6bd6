// Who gets a slot of the connection table: no address holds more than its share, and when the
// table is full a new address still gets in at the expense of the address that holds the most.
// Pure functions over the table (CONNECTION_LIMIT slots or fewer); server thread only.
#pragma once
#include <stdint.h>

#include "server/connection.h"

// How many slots of `table` (`count` of them) hold a connection from `peer`.
int peer_connections(const Connection* table, int count, uint32_t peer);

// The slot for a new connection from `newcomer`, or -1 when it must wait (be held) for a free
// one. A slot that is in use names the connection that gives way, always one still waiting for
// its request (oldest first): the newcomer's own when its address holds PEER_SHARE or more;
// else a free slot; else, with every slot taken, one of the address that holds the most among
// those holding more than the newcomer's (of equal ones, the address whose waiting connection
// is oldest). An address whose connections are all answering or receiving gives none of them
// away, but for an answer its peer has taken nothing of for `stalled_ms` (connection_may_give_way): a
// download nobody reads holds a slot as a silent connection does.
int admission_slot(const Connection* table, int count, uint32_t newcomer, int64_t now, int64_t stalled_ms);

// Of `waiting` connections held for want of a slot (their peers' addresses, oldest first), the
// one a free slot goes to: the oldest from the address that holds the fewest slots, among those
// whose address holds less than PEER_SHARE. Its index, or -1 when none may come in.
int admission_next_waiting(const Connection* table, int count, const uint32_t* waiting, int waiting_count);
