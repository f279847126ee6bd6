/*
 * Holds one lock around opening, signalling and closing a socket pair, so a raise from another
 * thread finds the pair either wholly open or closed. The invalid socket value marks the closed
 * state, which clear must set before the first open.
 */
#include "core/server_wake.h"

void server_wake_clear(ServerWake* wake) { wake->pair = {NET_INVALID_SOCKET, NET_INVALID_SOCKET}; }

NetSocket server_wake_open(ServerWake* wake) {
  std::lock_guard<std::mutex> hold(wake->lock);
  // Only a closed pair is opened; a second call while it is open returns the same socket.
  if (wake->pair.wait == NET_INVALID_SOCKET && net_wake_open(&wake->pair) != 0) return NET_INVALID_SOCKET;
  return wake->pair.wait;
}

void server_wake_raise(ServerWake* wake) {
  if (!wake) return;
  std::lock_guard<std::mutex> hold(wake->lock);
  if (wake->pair.signal != NET_INVALID_SOCKET) net_wake_signal(&wake->pair);
}

void server_wake_close(ServerWake* wake) {
  std::lock_guard<std::mutex> hold(wake->lock);
  net_wake_close(&wake->pair);
}
