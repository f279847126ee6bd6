// Thin socket layer: IPv4 TCP over Winsock or BSD sockets. All calls are thread-safe as the
// system's own are; nothing here keeps state.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
typedef uint64_t NetSocket;  // SOCKET is UINT_PTR: 64 bits on Win64
#define NET_INVALID_SOCKET (~(NetSocket)0)
#else
typedef int NetSocket;
#define NET_INVALID_SOCKET (-1)
#endif

// Winsock's reference-counted start and end; no-ops elsewhere. 0 on success, -1 on failure.
int net_startup();
void net_cleanup();

// A new IPv4 stream socket, or NET_INVALID_SOCKET.
NetSocket net_tcp_socket();
// Lets the listener rebind a port in TIME_WAIT without sharing a port another program listens on.
void net_set_listen_options(NetSocket sock);
// Binds to INADDR_ANY:port. 0 on success, -1 on failure.
int net_bind_any(NetSocket sock, int port);
int net_listen(NetSocket sock, int backlog);
// Blocks for the next connection; NET_INVALID_SOCKET when accept fails (also once the listener is closed).
NetSocket net_accept(NetSocket listener);
// Per-socket limits for a blocked receive or send, in milliseconds.
void net_set_timeouts(NetSocket sock, int recv_ms, int send_ms);
// Bytes received (>0), 0 when the peer closed, -1 on failure or time-out.
int net_recv(NetSocket sock, char* buf, int len);
// Sends the whole buffer, continuing after short sends. 0 on success, -1 on failure.
int net_send_all(NetSocket sock, const char* buf, size_t len);
void net_shutdown_both(NetSocket sock);
void net_close(NetSocket sock);
// Ends a connection without a reset, which could destroy an answer the peer has not read yet:
// stops sending, discards what has arrived, and waits up to linger_ms for the rest of what the
// peer still sends (0: only what is already there), then closes.
void net_close_graceful(NetSocket sock, int linger_ms);

// Test helpers: connect to 127.0.0.1:port (blocking), and the port a bound socket has.
NetSocket net_connect_loopback(int port);
int net_local_port(NetSocket sock);
