#include "platform/net.h"

#include "platform/thread.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

int net_startup() { return 0; }
void net_cleanup() {}

NetSocket net_tcp_socket() {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  return sock < 0 ? NET_INVALID_SOCKET : sock;
}

void net_set_listen_options(NetSocket sock) {
  // Here SO_REUSEADDR only allows rebinding over TIME_WAIT; it never shares a listening port.
  int one = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}

int net_bind_any(NetSocket sock, int port) {
  sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons((uint16_t)port);
  return bind(sock, (sockaddr*)&addr, sizeof addr) == 0 ? 0 : -1;
}

int net_listen(NetSocket sock, int backlog) { return listen(sock, backlog) == 0 ? 0 : -1; }

NetSocket net_accept(NetSocket listener) {
  sockaddr_in peer;
  socklen_t len = sizeof peer;
  int client = accept(listener, (sockaddr*)&peer, &len);
  return client < 0 ? NET_INVALID_SOCKET : client;
}

void net_set_timeouts(NetSocket sock, int recv_ms, int send_ms) {
  timeval rt = {recv_ms / 1000, (recv_ms % 1000) * 1000};
  timeval st = {send_ms / 1000, (send_ms % 1000) * 1000};
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &rt, sizeof rt);
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &st, sizeof st);
}

int net_recv(NetSocket sock, char* buf, int len) {
  for (;;) {
    ssize_t got = recv(sock, buf, (size_t)len, 0);
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? -1 : (int)got;
  }
}

int net_send_all(NetSocket sock, const char* buf, size_t len) {
  while (len > 0) {
    // MSG_NOSIGNAL: a phone that went away must fail the send, not kill the process.
    ssize_t sent = send(sock, buf, len, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return -1;
    buf += sent;
    len -= (size_t)sent;
  }
  return 0;
}

void net_shutdown_both(NetSocket sock) { shutdown(sock, SHUT_RDWR); }

void net_close(NetSocket sock) { close(sock); }

void net_close_graceful(NetSocket sock, int linger_ms) {
  shutdown(sock, SHUT_WR);
  char sink[4096];
  int64_t deadline = monotonic_ms() + linger_ms;
  for (;;) {
    int left = (int)(deadline - monotonic_ms());
    pollfd pfd = {sock, POLLIN, 0};
    if (poll(&pfd, 1, left > 0 ? left : 0) <= 0) break;
    if (recv(sock, sink, sizeof sink, 0) <= 0) break;
  }
  close(sock);
}

NetSocket net_connect_loopback(int port) {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return NET_INVALID_SOCKET;
  sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons((uint16_t)port);
  if (connect(sock, (sockaddr*)&addr, sizeof addr) != 0) {
    close(sock);
    return NET_INVALID_SOCKET;
  }
  return sock;
}

int net_local_port(NetSocket sock) {
  sockaddr_in addr;
  socklen_t len = sizeof addr;
  if (getsockname(sock, (sockaddr*)&addr, &len) != 0) return -1;
  return ntohs(addr.sin_port);
}
