#include "server/listener.h"

#include <stdio.h>
#include <string.h>

#include "server/lan_address.h"
#include "server/server_loop.h"

namespace {
// Binds and listens on the first free port; the socket, or NET_INVALID_SOCKET with *port unset and
// *none_free telling whether every port was taken (rather than no socket made).
NetSocket bind_first_free(int first_port, int* port, bool* none_free) {
  *none_free = false;
  NetSocket sock = net_tcp_socket();
  if (sock == NET_INVALID_SOCKET) return NET_INVALID_SOCKET;
  net_set_listen_options(sock);
  for (int p = first_port; p < first_port + PORT_TRIES; p++) {
    if (net_bind_any(sock, p) != 0) continue;
    // Winsock may report a taken wildcard address only at listen; treat it like a failed bind.
    if (net_listen(sock) != 0) {
      net_close(sock);
      sock = net_tcp_socket();
      if (sock == NET_INVALID_SOCKET) return NET_INVALID_SOCKET;
      net_set_listen_options(sock);
      continue;
    }
    *port = p;
    return sock;
  }
  net_close(sock);
  *none_free = true;
  return NET_INVALID_SOCKET;
}

void close_listener(ShareSession* session) {
  net_close(session->listen_socket);
  session->listen_socket = NET_INVALID_SOCKET;
  net_cleanup();  // pairs with open_listener's start
}
}  // namespace

int open_listener(ShareSession* session, int first_port) {
  if (net_startup() != 0) return -1;
  int port = 0;
  bool none_free = false;
  NetSocket sock = bind_first_free(first_port, &port, &none_free);
  if (sock == NET_INVALID_SOCKET) {
    net_cleanup();
    return none_free ? NO_FREE_PORT : -1;
  }
  session->port = port;
  session->listen_socket = sock;
  session->running.store(1);
  return 0;
}

static unsigned server_thread_main(void* arg) { return server_loop((ShareSession*)arg); }

int start_server_thread(ShareSession* session) {
  session->server_thread = thread_start(server_thread_main, session);
  if (session->server_thread != 0) return 0;
  close_listener(session);
  session->port = 0;
  return -1;
}

void stop_server(ShareSession* session) {
  session_end(session);
  if (session->server_thread != 0) {
    thread_join(session->server_thread);
    session->server_thread = 0;
  }
  // Closed only once the thread has ended: it polls the listener until then.
  if (session->listen_socket != NET_INVALID_SOCKET) close_listener(session);
}

int start_serving(ShareSession* session, char* host_buffer, char* url_buffer) {
  memset(host_buffer, 0, HOST_BUFFER_SIZE);
  find_lan_address(host_buffer, HOST_BUFFER_SIZE);
  const int opened = open_listener(session, DEFAULT_PORT);
  if (opened != 0) return opened;
  if (start_server_thread(session) != 0) return -1;
  snprintf(url_buffer, URL_BUFFER_SIZE, "http://%s:%d", host_buffer, (int)session->port);
  session->serving = 1;
  return 0;
}
