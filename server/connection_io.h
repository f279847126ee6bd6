// What the server loop and its connections do with sockets and the clock, as a record of
// functions: the server thread uses the system's, and a test scripted peers with a fake clock.
// Each function gets `context` back and keeps the contract of its platform/net.h namesake.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/net.h"

struct ConnectionIo {
  void* context;
  // Bytes (>0), 0 at the peer's orderly close, NET_AGAIN, NET_RESET when the peer reset, -1.
  int (*recv)(void* context, NetSocket socket, char* buf, int len);
  // Bytes the socket took (0 when full), -1 when the peer is gone.
  int64_t (*send)(void* context, NetSocket socket, const char* buf, size_t len);
  void (*shutdown_send)(void* context, NetSocket socket);
  void (*close)(void* context, NetSocket socket);
  void (*set_send_buffer)(void* context, NetSocket socket, int bytes);
  // Of `handed` bytes, those the peer has not acknowledged, or -1 when the system does not tell.
  int64_t (*unacknowledged)(void* context, NetSocket socket, int64_t handed);
  int64_t (*now_ms)(void* context);  // a monotonic clock
  // The loop's own: a waiting connection from the listener, and the wait for ready sockets.
  NetSocket (*accept)(void* context, NetSocket listener, NetAcceptFailure* failure, uint32_t* peer);
  int (*poll)(void* context, NetPollEntry* entries, int count, int timeout_ms);
};

// The system's sockets (platform/net) and monotonic clock; lives as long as the program.
const ConnectionIo* connection_system_io();
