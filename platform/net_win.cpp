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

int net_listen(NetSocket sock) { return listen((SOCKET)sock, SOMAXCONN) == 0 ? 0 : -1; }

int net_set_nonblocking(NetSocket sock) {
  u_long on = 1;
  return ioctlsocket((SOCKET)sock, FIONBIO, &on) == 0 ? 0 : -1;
}

NetSocket net_accept(NetSocket listener, NetAcceptFailure* failure, uint32_t* peer) {
  sockaddr_in address = {};
  int address_len = sizeof address;
  SOCKET client = accept((SOCKET)listener, (sockaddr*)&address, &address_len);
  if (client == INVALID_SOCKET) {
    int error = WSAGetLastError();
    // Windows hands out a connection reset while it waited as WSAECONNRESET; wine takes it, fails
    // to read its peer's address (ws2_32's accept calls getpeername), closes it and says
    // WSAENOTCONN. Either way it is gone, and those behind it still wait.
    const bool reset = error == WSAECONNRESET || error == WSAENOTCONN || error == WSAECONNABORTED;
    *failure = error == WSAEWOULDBLOCK ? NET_ACCEPT_NONE_WAITING : reset ? NET_ACCEPT_RESET : NET_ACCEPT_FAILED;
    return NET_INVALID_SOCKET;
  }
  *peer = ntohl(address.sin_addr.s_addr);
  // Accepted sockets inherit the listener's mode on Windows; said again so nothing depends on it.
  // One left blocking would stall the loop that serves every connection: a failed accept instead.
  if (net_set_nonblocking((NetSocket)client) != 0) {
    closesocket(client);
    *failure = NET_ACCEPT_FAILED;
    return NET_INVALID_SOCKET;
  }
  return (NetSocket)client;
}

namespace {
// Wine's recv returns 0 for a reset as for an orderly close; its poll alone tells them apart,
// with POLLERR beside POLLHUP, and keeps telling after the recv.
bool reset_shown_by_poll(SOCKET sock) {
  WSAPOLLFD fd = {sock, POLLRDNORM, 0};
  return WSAPoll(&fd, 1, 0) == 1 && (fd.revents & POLLERR) != 0;
}
}  // namespace

int net_recv(NetSocket sock, char* buf, int len) {
  int got = recv((SOCKET)sock, buf, len, 0);
  if (got > 0) return got;
  if (got == 0) return reset_shown_by_poll((SOCKET)sock) ? NET_RESET : 0;
  int error = WSAGetLastError();
  if (error == WSAECONNRESET || error == WSAECONNABORTED) return NET_RESET;
  return error == WSAEWOULDBLOCK ? NET_AGAIN : -1;
}

int64_t net_send(NetSocket sock, const char* buf, size_t len) {
  int piece = len > 0x40000000 ? 0x40000000 : (int)len;
  int sent = send((SOCKET)sock, buf, piece, 0);
  if (sent >= 0) return sent;
  return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

int net_poll(NetPollEntry* entries, int count, int timeout_ms) {
  const int MAX_ENTRIES = 64;
  if (count < 0 || count > MAX_ENTRIES) return -1;
  WSAPOLLFD fds[MAX_ENTRIES];
  for (int i = 0; i < count; i++) {
    fds[i].fd = (SOCKET)entries[i].socket;
    // WSAPoll refuses POLLPRI and friends: only the normal-data flags are asked for.
    fds[i].events = (SHORT)((entries[i].want & NET_POLL_READ ? POLLRDNORM : 0) |
                            (entries[i].want & NET_POLL_WRITE ? POLLWRNORM : 0));
    fds[i].revents = 0;
  }
  if (count == 0) {
    Sleep((DWORD)timeout_ms);  // WSAPoll fails on an empty set
    return 0;
  }
  int n = WSAPoll(fds, (ULONG)count, timeout_ms);
  if (n < 0) return -1;
  for (int i = 0; i < count; i++) {
    SHORT r = fds[i].revents;
    // A peer's close shows as POLLHUP alone: read it, so that recv returns 0 and frees the slot.
    entries[i].ready =
        (r & (POLLRDNORM | POLLHUP | POLLERR | POLLNVAL) ? NET_POLL_READ : 0) | (r & POLLWRNORM ? NET_POLL_WRITE : 0);
    if (r & (POLLERR | POLLNVAL)) entries[i].ready |= entries[i].want;
  }
  return n;
}

namespace {
// SIO_TCP_INFO and its version 0 record (Windows 10 1703 on); mingw's headers lack both.
const DWORD SIO_TCP_INFO_CODE = 0xD8000027;  // _WSAIORW(IOC_VENDOR, 39)
struct TcpInfoV0 {
  int state;
  ULONG mss;
  ULONG64 connection_time_ms;
  BOOLEAN timestamps_enabled;
  ULONG rtt_us;
  ULONG min_rtt_us;
  ULONG bytes_in_flight;
  ULONG cwnd;
  ULONG snd_wnd;
  ULONG rcv_wnd;
  ULONG rcv_buf;
  ULONG64 bytes_out;
  ULONG64 bytes_in;
  ULONG bytes_reordered;
  ULONG bytes_retrans;
  ULONG fast_retrans;
  ULONG dup_acks_in;
  ULONG timeout_episodes;
  UCHAR syn_retrans;
};
}  // namespace

int64_t net_unacknowledged(NetSocket sock, int64_t handed) {
  DWORD version = 0, returned = 0;
  TcpInfoV0 info;
  if (WSAIoctl((SOCKET)sock, SIO_TCP_INFO_CODE, &version, sizeof version, &info, sizeof info, &returned, nullptr,
               nullptr) != 0 ||
      returned < sizeof info)
    return -1;  // older Windows, and wine
  // What went out, less what is still in flight, has been acknowledged; retransmitted bytes
  // went out twice.
  int64_t acknowledged = (int64_t)info.bytes_out - (int64_t)info.bytes_retrans - (int64_t)info.bytes_in_flight;
  if (acknowledged < 0) acknowledged = 0;
  return acknowledged < handed ? handed - acknowledged : 0;
}

int net_spare_sockets() { return 65536; }  // handles, not a small table of descriptors

void net_set_send_buffer(NetSocket sock, int bytes) {
  setsockopt((SOCKET)sock, SOL_SOCKET, SO_SNDBUF, (const char*)&bytes, sizeof bytes);
}

void net_shutdown_send(NetSocket sock) { shutdown((SOCKET)sock, SD_SEND); }

void net_shutdown_both(NetSocket sock) { shutdown((SOCKET)sock, SD_BOTH); }

void net_close(NetSocket sock) { closesocket((SOCKET)sock); }

namespace {
SOCKET loopback_listener(sockaddr_in* address) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener == INVALID_SOCKET) return INVALID_SOCKET;
  memset(address, 0, sizeof *address);
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof *address;
  if (bind(listener, (sockaddr*)address, sizeof *address) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, (sockaddr*)address, &length) != 0) {
    closesocket(listener);
    return INVALID_SOCKET;
  }
  return listener;
}

// Whether `accepted` is the far end of `connected`: another program on this PC could connect to
// the listener first, and must not become the wake.
bool same_connection(SOCKET connected, SOCKET accepted) {
  sockaddr_in ours = {}, theirs = {};
  int ours_length = sizeof ours, theirs_length = sizeof theirs;
  return getsockname(connected, (sockaddr*)&ours, &ours_length) == 0 &&
         getpeername(accepted, (sockaddr*)&theirs, &theirs_length) == 0 && ours.sin_port == theirs.sin_port &&
         ours.sin_addr.s_addr == theirs.sin_addr.s_addr;
}
}  // namespace

// Winsock has no socket pair, and WSAPoll takes only sockets: two loopback sockets connected
// through a listener that lives only for the connect. Binding to loopback alone asks nothing of
// the firewall.
int net_wake_open(NetWakePair* pair) {
  pair->wait = pair->signal = NET_INVALID_SOCKET;
  sockaddr_in address;
  SOCKET listener = loopback_listener(&address);
  if (listener == INVALID_SOCKET) return -1;
  SOCKET signal_end = socket(AF_INET, SOCK_STREAM, 0);
  SOCKET wait_end = INVALID_SOCKET;
  if (signal_end != INVALID_SOCKET && connect(signal_end, (sockaddr*)&address, sizeof address) == 0)
    wait_end = accept(listener, nullptr, nullptr);
  closesocket(listener);
  BOOL one = TRUE;
  const bool made = wait_end != INVALID_SOCKET && same_connection(signal_end, wait_end) &&
                    net_set_nonblocking((NetSocket)wait_end) == 0 && net_set_nonblocking((NetSocket)signal_end) == 0 &&
                    setsockopt(signal_end, IPPROTO_TCP, TCP_NODELAY, (const char*)&one, sizeof one) == 0;
  if (!made) {
    if (wait_end != INVALID_SOCKET) closesocket(wait_end);
    if (signal_end != INVALID_SOCKET) closesocket(signal_end);
    return -1;
  }
  pair->wait = (NetSocket)wait_end;
  pair->signal = (NetSocket)signal_end;
  return 0;
}

void net_wake_signal(const NetWakePair* pair) {
  const char byte = 1;
  send((SOCKET)pair->signal, &byte, 1, 0);
}

void net_wake_close(NetWakePair* pair) {
  if (pair->wait != NET_INVALID_SOCKET) closesocket((SOCKET)pair->wait);
  if (pair->signal != NET_INVALID_SOCKET) closesocket((SOCKET)pair->signal);
  pair->wait = pair->signal = NET_INVALID_SOCKET;
}
