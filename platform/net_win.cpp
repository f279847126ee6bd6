#include "platform/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string.h>

int net_startup() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0 ? 0 : -1;
}

void net_cleanup() { WSACleanup(); }

NetSocket net_tcp_socket() {
  SOCKET sock = socket(AF_INET, SOCK_STREAM, 0);
  return sock == INVALID_SOCKET ? NET_INVALID_SOCKET : (NetSocket)sock;
}

void net_set_listen_options(NetSocket sock) {
  // On Windows SO_REUSEADDR would let us bind a port another program already listens on (and
  // let it take ours): the port search would silently share 9877. SO_EXCLUSIVEADDRUSE makes a
  // taken port fail to bind, so the search moves on. Never set both: that fails with WSAEINVAL.
  BOOL one = TRUE;
  setsockopt((SOCKET)sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char*)&one, sizeof one);
}

int net_bind_any(NetSocket sock, int port) {
  sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons((u_short)port);
  return bind((SOCKET)sock, (sockaddr*)&addr, sizeof addr) == 0 ? 0 : -1;
}

int net_listen(NetSocket sock, int backlog) { return listen((SOCKET)sock, backlog) == 0 ? 0 : -1; }

NetSocket net_accept(NetSocket listener) {
  sockaddr_in peer;
  int len = sizeof peer;
  SOCKET client = accept((SOCKET)listener, (sockaddr*)&peer, &len);
  return client == INVALID_SOCKET ? NET_INVALID_SOCKET : (NetSocket)client;
}

void net_set_timeouts(NetSocket sock, int recv_ms, int send_ms) {
  DWORD rt = (DWORD)recv_ms, st = (DWORD)send_ms;
  setsockopt((SOCKET)sock, SOL_SOCKET, SO_RCVTIMEO, (const char*)&rt, sizeof rt);
  setsockopt((SOCKET)sock, SOL_SOCKET, SO_SNDTIMEO, (const char*)&st, sizeof st);
}

int net_recv(NetSocket sock, char* buf, int len) {
  int got = recv((SOCKET)sock, buf, len, 0);
  return got < 0 ? -1 : got;
}

int net_send_all(NetSocket sock, const char* buf, size_t len) {
  while (len > 0) {
    int piece = len > 0x40000000 ? 0x40000000 : (int)len;
    int sent = send((SOCKET)sock, buf, piece, 0);
    if (sent <= 0) return -1;
    buf += sent;
    len -= (size_t)sent;
  }
  return 0;
}

void net_shutdown_both(NetSocket sock) { shutdown((SOCKET)sock, SD_BOTH); }

void net_close(NetSocket sock) { closesocket((SOCKET)sock); }

void net_close_graceful(NetSocket sock, int linger_ms) {
  SOCKET s = (SOCKET)sock;
  shutdown(s, SD_SEND);
  char sink[4096];
  ULONGLONG deadline = GetTickCount64() + (ULONGLONG)linger_ms;
  for (;;) {
    ULONGLONG now = GetTickCount64();
    WSAPOLLFD pfd = {s, POLLRDNORM, 0};
    if (WSAPoll(&pfd, 1, now < deadline ? (INT)(deadline - now) : 0) <= 0) break;
    if (recv(s, sink, sizeof sink, 0) <= 0) break;
  }
  closesocket(s);
}

NetSocket net_connect_loopback(int port) {
  SOCKET sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock == INVALID_SOCKET) return NET_INVALID_SOCKET;
  sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons((u_short)port);
  if (connect(sock, (sockaddr*)&addr, sizeof addr) != 0) {
    closesocket(sock);
    return NET_INVALID_SOCKET;
  }
  return (NetSocket)sock;
}

int net_local_port(NetSocket sock) {
  sockaddr_in addr;
  int len = sizeof addr;
  if (getsockname((SOCKET)sock, (sockaddr*)&addr, &len) != 0) return -1;
  return ntohs(addr.sin_port);
}
