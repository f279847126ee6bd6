// Who gets a slot of the connection table: no address holds more than its share, and when the
// table is full a new address still gets in at the expense of the address that holds the most.
// Pure functions over the table (CONNECTION_LIMIT slots or fewer); server thread only.
#pragma once
#include <stdint.h>

#include "server/connection.h"

// How many slots of `table` (`count` of them) hold a connection from `peer`.
int peer_connections(const Connection* table, int count, uint32_t peer);

// What each address may keep of a table full of transfers: CONNECTION_LIMIT divided among the
// addresses that want a slot (those in the table, the newcomer and those of the `waiting`
// connections held for want of one), at least one and at most PEER_SHARE.
int admission_share(const Connection* table, int count, uint32_t newcomer, const uint32_t* waiting, int waiting_count);

// The slot for a new connection from `newcomer`, or -1 when it must wait (be held) for a free
// one; `waiting` are the addresses of the connections held meanwhile. A slot that is in use
// names the connection that gives way:
// - the newcomer's own that has waited longest for its request when its address holds
//   PEER_SHARE or more;
// - else a free slot;
// - else, of the addresses holding more than the newcomer's, one that waits for its request, is
//   a stream between texts, or is an answer its peer has taken nothing of for `stalled_ms`
//   (connection_may_give_way): of the address that holds the most, the oldest;
// - else, every slot holding a transfer, and the newcomer's address below its share
//   (admission_share): the transfer that has moved least of the address holding the most above
//   its share. An address never gives way to one holding as many or more; for one holding one or
//   two (a phone's page and download) the newcomer's held connections count too, so that a
//   stranger holding nothing of the table but many waiting cannot take them.
int admission_slot(const Connection* table, int count, uint32_t newcomer, const uint32_t* waiting, int waiting_count,
                   int64_t now, int64_t stalled_ms);

// Of `waiting` connections held for want of a slot (their peers' addresses, oldest first), the
// one a free slot goes to: the oldest from the address that holds the fewest slots, among those
// whose address holds less than PEER_SHARE. Its index, or -1 when none may come in.
int admission_next_waiting(const Connection* table, int count, const uint32_t* waiting, int waiting_count);
