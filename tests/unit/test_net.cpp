/*
 * Gives the tests plain TCP clients on loopback, with the few places where Winsock and POSIX
 * sockets differ kept behind one set of functions. A connected socket carries send and receive
 * time limits, so a server that never answers fails a test instead of hanging it. The caller
 * closes the socket it is handed.
 */
#include "tests/unit/test_net.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
typedef int socklen_t;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#endif
#include <string.h>

namespace {
const int CLIENT_LIMIT_MS = 10000;

void set_limits(NetSocket sock) {
#ifdef _WIN32
  DWORD ms = CLIENT_LIMIT_MS;
  setsockopt((SOCKET)sock, SOL_SOCKET, SO_RCVTIMEO, (const char*)&ms, sizeof ms);
  setsockopt((SOCKET)sock, SOL_SOCKET, SO_SNDTIMEO, (const char*)&ms, sizeof ms);
#else
  // Whole seconds only: 10000 ms becomes 10 s, while a limit under 1000 would become zero, which
  // means no limit at all.
  timeval tv = {CLIENT_LIMIT_MS / 1000, 0};
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
#endif
}
}  // namespace

NetSocket test_connect(int port) { return test_connect_from(port, 1); }

NetSocket test_connect_from(int port, int source, int receive_buffer) {
  NetSocket sock = net_tcp_socket();
  if (sock == NET_INVALID_SOCKET) return NET_INVALID_SOCKET;
  // Set before connecting, because TCP settles its window scaling in the handshake.
  if (receive_buffer > 0) {
#ifdef _WIN32
    setsockopt((SOCKET)sock, SOL_SOCKET, SO_RCVBUF, (const char*)&receive_buffer, sizeof receive_buffer);
#else
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
#endif
  }
  sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK + (uint32_t)source - 1);
  int bound = 0;
  if (source != 1) {  // 127.0.0.1 is what the system picks by itself
#ifdef _WIN32
    bound = bind((SOCKET)sock, (sockaddr*)&addr, sizeof addr);
#else
    bound = bind(sock, (sockaddr*)&addr, sizeof addr);
#endif
  }
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons((unsigned short)port);
#ifdef _WIN32
  int connected = bound == 0 ? connect((SOCKET)sock, (sockaddr*)&addr, sizeof addr) : -1;
#else
  int connected = bound == 0 ? connect(sock, (sockaddr*)&addr, sizeof addr) : -1;
#endif
  if (connected != 0) {
    net_close(sock);
    return NET_INVALID_SOCKET;
  }
  set_limits(sock);
  return sock;
}

int test_send_all(NetSocket sock, const char* buf, size_t len) {
  while (len > 0) {
    int64_t sent = net_send(sock, buf, len);
    // On failure, part of the buffer may already have gone out.
    if (sent <= 0) return -1;
    buf += sent;
    len -= (size_t)sent;
  }
  return 0;
}

int test_local_port(NetSocket sock) {
  sockaddr_in addr;
  socklen_t len = sizeof addr;
#ifdef _WIN32
  if (getsockname((SOCKET)sock, (sockaddr*)&addr, &len) != 0) return -1;
#else
  if (getsockname(sock, (sockaddr*)&addr, &len) != 0) return -1;
#endif
  return ntohs(addr.sin_port);
}

int test_free_port() {
  NetSocket s = net_tcp_socket();
  // Port 0 asks the system for an unused port; closing the socket then frees it for the caller to
  // bind.
  net_bind_any(s, 0);
  int port = test_local_port(s);
  net_close(s);
  return port;
}

void test_reset(NetSocket sock) {
  // Lingering for zero seconds makes the close drop unsent data and send a reset instead of the
  // usual orderly end.
  linger abort_on_close = {1, 0};
#ifdef _WIN32
  setsockopt((SOCKET)sock, SOL_SOCKET, SO_LINGER, (const char*)&abort_on_close, sizeof abort_on_close);
#else
  setsockopt(sock, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
#endif
  net_close(sock);
}
