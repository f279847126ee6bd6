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
// Listens with the largest backlog the system allows: connections wait there while every slot is
// busy. 0 on success, -1 on failure.
int net_listen(NetSocket sock);
// Calls on the socket return at once instead of waiting. 0 on success, -1 on failure.
int net_set_nonblocking(NetSocket sock);

enum NetAcceptFailure {
  NET_ACCEPT_NONE_WAITING,  // the backlog is empty
  NET_ACCEPT_RESET,         // the first waiting connection was reset before it was taken: it is gone, others may wait
  NET_ACCEPT_FAILED,        // out of descriptors, or another failure
};
// Takes one waiting connection from a non-blocking listener and makes it non-blocking too; *peer
// receives the peer's IPv4 address (host byte order). NET_INVALID_SOCKET, with *failure telling
// why, when none was taken.
NetSocket net_accept(NetSocket listener, NetAcceptFailure* failure, uint32_t* peer);

const int NET_AGAIN = -2;  // a non-blocking call found nothing to do yet
const int NET_RESET = -3;  // the peer reset the connection: what it had not read is lost
// Bytes received (>0), 0 when the peer closed in order, NET_AGAIN when nothing has arrived yet,
// NET_RESET when the peer reset the connection, -1 on another failure.
int net_recv(NetSocket sock, char* buf, int len);
// Bytes the socket took (0 when its buffer is full), -1 on failure. Never raises SIGPIPE.
int64_t net_send(NetSocket sock, const char* buf, size_t len);

enum NetPollFlags { NET_POLL_READ = 1, NET_POLL_WRITE = 2 };
struct NetPollEntry {
  NetSocket socket;
  int want;   // NET_POLL_READ and/or NET_POLL_WRITE
  int ready;  // set by net_poll; a closed or failed socket reads as NET_POLL_READ
};
// Waits up to timeout_ms until one of the sockets is ready. The number of ready entries, 0 on
// time-out, -1 on failure.
int net_poll(NetPollEntry* entries, int count, int timeout_ms);

// Of the `handed` bytes the socket has taken in all, how many the peer has not acknowledged
// yet (still queued here or on their way), or -1 when the system does not tell.
int64_t net_unacknowledged(NetSocket sock, int64_t handed);

// How many more sockets this process may open beyond the few it needs for itself: what a
// server may spend on connections it only holds.
int net_spare_sockets();

// Asks the system to queue at most about `bytes` for sending on this socket.
void net_set_send_buffer(NetSocket sock, int bytes);

// Two connected sockets by which another thread wakes the one waiting in net_poll: a byte
// written to `signal` makes `wait` readable until it is read. Both ends are non-blocking.
struct NetWakePair {
  NetSocket wait;    // polled, and read empty, by the waiting thread
  NetSocket signal;  // written by the others
};
// Opens a pair (a socket pair; on Windows two loopback sockets). 0 on success; -1 with both ends
// NET_INVALID_SOCKET.
int net_wake_open(NetWakePair* pair);
// Makes `wait` readable. A wake still unread is enough: a full pair is no failure.
void net_wake_signal(const NetWakePair* pair);
// Closes both ends; they read NET_INVALID_SOCKET after.
void net_wake_close(NetWakePair* pair);

// Ends our direction of the stream: the peer reads the end after what we sent.
void net_shutdown_send(NetSocket sock);
void net_shutdown_both(NetSocket sock);
void net_close(NetSocket sock);
