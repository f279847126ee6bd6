// Blocking loopback sockets for the tests' clients (the server's own sockets are non-blocking).
#pragma once
#include <stddef.h>

#include "platform/net.h"

// A blocking connection to 127.0.0.1:port whose receives and sends give up after 10 s.
// NET_INVALID_SOCKET on failure.
NetSocket test_connect(int port);
// The same from the loopback source address 127.0.0.<source> (1 to 254): each phone a test plays
// has an address of its own. A `receive_buffer` above 0 is set before connecting: the window a
// phone on a slow link offers.
NetSocket test_connect_from(int port, int source, int receive_buffer = 0);
// Closes the socket with a reset rather than in order (SO_LINGER of 0): a peer that gave up.
void test_reset(NetSocket sock);
// Sends everything. 0 on success, -1 on failure.
int test_send_all(NetSocket sock, const char* buf, size_t len);
// The port a bound socket has, or -1.
int test_local_port(NetSocket sock);
// A port that was free a moment ago.
int test_free_port();
