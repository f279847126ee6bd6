/*
 * Wraps Linux socket calls and folds errno into the few results that callers test for. Nothing is
 * remembered between calls: the descriptors carry all state. Accepting, receiving and sending
 * start over when a signal interrupts them, while polling reports an interruption as nothing
 * ready. Sockets are created close-on-exec, and accepted and wake sockets are non-blocking from
 * birth.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <linux/sockios.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

int net_startup() { return 0; }
void net_cleanup() {}

NetSocket net_tcp_socket() {
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return sock < 0 ? NET_INVALID_SOCKET : sock;
}

void net_set_listen_options(NetSocket sock) {
  // Here SO_REUSEADDR only allows rebinding over TIME_WAIT; it never shares a listening port.
  int one = 1;
  // Must be set before net_bind_any to have an effect on it; a failure is not reported.
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}

int net_bind_any(NetSocket sock, int port) {
  sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  // The cast keeps the low 16 bits, so port must be 0 to 65535; 0 lets the system choose.
  addr.sin_port = htons((uint16_t)port);
  return bind(sock, (sockaddr*)&addr, sizeof addr) == 0 ? 0 : -1;
}

int net_listen(NetSocket sock) { return listen(sock, SOMAXCONN) == 0 ? 0 : -1; }

int net_set_nonblocking(NetSocket sock) {
  int flags = fcntl(sock, F_GETFL, 0);
  // F_SETFL replaces the whole set of status flags, so the current ones are read first and kept.
  return flags >= 0 && fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0 ? 0 : -1;
}

NetSocket net_accept(NetSocket listener, NetAcceptFailure* failure, uint32_t* peer) {
  for (;;) {
    sockaddr_in address = {};
    // accept4 overwrites the length, so each try starts again from the full size.
    socklen_t address_len = sizeof address;
    // On Linux an accepted socket does not inherit the listener's O_NONBLOCK, so it is asked for
    // here.
    int client = accept4(listener, (sockaddr*)&address, &address_len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client >= 0) {
      *peer = ntohl(address.sin_addr.s_addr);
      return client;
    }
    if (errno == EINTR) continue;
    *failure = errno == EAGAIN || errno == EWOULDBLOCK ? NET_ACCEPT_NONE_WAITING
               : errno == ECONNABORTED                 ? NET_ACCEPT_RESET
                                                       : NET_ACCEPT_FAILED;
    return NET_INVALID_SOCKET;
  }
}

int net_recv(NetSocket sock, char* buf, int len) {
  for (;;) {
    ssize_t got = recv(sock, buf, (size_t)len, 0);
    if (got >= 0) return (int)got;
    if (errno == EINTR) continue;
    if (errno == ECONNRESET) return NET_RESET;
    return errno == EAGAIN || errno == EWOULDBLOCK ? NET_AGAIN : -1;
  }
}

int64_t net_send(NetSocket sock, const char* buf, size_t len) {
  for (;;) {
    // MSG_NOSIGNAL: a phone that went away must fail the send, not kill the process.
    ssize_t sent = send(sock, buf, len, MSG_NOSIGNAL);
    // This may be less than len; the caller must send the rest later.
    if (sent >= 0) return sent;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

int net_poll(NetPollEntry* entries, int count, int timeout_ms) {
  const int MAX_ENTRIES = 64;
  if (count < 0 || count > MAX_ENTRIES) return -1;
  pollfd fds[MAX_ENTRIES];
  for (int i = 0; i < count; i++) {
    fds[i].fd = entries[i].socket;
    fds[i].events =
        (short)((entries[i].want & NET_POLL_READ ? POLLIN : 0) | (entries[i].want & NET_POLL_WRITE ? POLLOUT : 0));
    fds[i].revents = 0;
  }
  int n = poll(fds, (nfds_t)count, timeout_ms);
  // A signal ends the wait early with 0, as a time-out would; the ready fields are not written on
  // this path.
  if (n < 0) return errno == EINTR ? 0 : -1;
  for (int i = 0; i < count; i++) {
    short r = fds[i].revents;
    // A hang-up counts as readable so that the next receive finds the end. With want 2 and POLLERR
    // alone, this gives 1 and the step below makes it 3.
    entries[i].ready =
        (r & (POLLIN | POLLHUP | POLLERR | POLLNVAL) ? NET_POLL_READ : 0) | (r & POLLOUT ? NET_POLL_WRITE : 0);
    // A failed socket must leave whichever state waits on it: its next call fails and frees it.
    if (r & (POLLERR | POLLNVAL)) entries[i].ready |= entries[i].want;
  }
  return n;
}

int64_t net_unacknowledged(NetSocket sock, int64_t handed) {
  int queued = 0;  // sent but not acknowledged, plus not sent yet
  if (ioctl(sock, SIOCOUTQ, &queued) != 0 || queued < 0) return -1;
  // Capped so that the answer never exceeds what the caller counted: 5000 queued with 3000 handed
  // gives 3000.
  return queued < handed ? queued : handed;
}

int net_spare_sockets() {
  // Half of the descriptors the process may have: files, the window's own and the server's
  // connections keep the other half.
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  // The cap also keeps the cast below within int. A limit of 1024 gives 512.
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur / 2 > 65536) return 65536;
  return (int)(limit.rlim_cur / 2);
}

void net_set_send_buffer(NetSocket sock, int bytes) { setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes); }

// The descriptor stays open and can still receive; net_close must follow to release it.
void net_shutdown_send(NetSocket sock) { shutdown(sock, SHUT_WR); }

void net_shutdown_both(NetSocket sock) { shutdown(sock, SHUT_RDWR); }

void net_close(NetSocket sock) { close(sock); }

int net_wake_open(NetWakePair* pair) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
    pair->wait = pair->signal = NET_INVALID_SOCKET;
    return -1;
  }
  pair->wait = ends[0];
  pair->signal = ends[1];
  return 0;
}

void net_wake_signal(const NetWakePair* pair) {
  const char byte = 1;
  // The result is ignored: when the buffer is full, unread bytes already keep the other end
  // readable.
  send(pair->signal, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void net_wake_close(NetWakePair* pair) {
  if (pair->wait != NET_INVALID_SOCKET) close(pair->wait);
  if (pair->signal != NET_INVALID_SOCKET) close(pair->signal);
  // Makes a second close do nothing. No thread may still be signalling, since the system can reuse
  // the descriptor numbers.
  pair->wait = pair->signal = NET_INVALID_SOCKET;
}
