// What wakes the server thread from its poll when another thread has news for it: a text for the
// phone, a file listed, receiving switched, the session's end. The server thread opens it when it
// starts serving and closes it when it ends; any thread may raise it meanwhile, and a raise while
// it is closed does nothing. The lock keeps a raise from meeting the close.
#pragma once
#include <mutex>

#include "platform/net.h"

struct ServerWake {
  std::mutex lock;  // guards `pair`
  NetWakePair pair;
};

// Closed. Only while no other thread uses it.
void server_wake_clear(ServerWake* wake);
// Opens it (server thread). The socket to poll and read empty, or NET_INVALID_SOCKET when none
// could be made.
NetSocket server_wake_open(ServerWake* wake);
// Any thread; null does nothing.
void server_wake_raise(ServerWake* wake);
// Server thread, once it polls the socket no more.
void server_wake_close(ServerWake* wake);
