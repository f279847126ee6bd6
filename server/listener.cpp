#include "server/listener.h"

#include "server/request.h"

int open_listener(ShareSession* session, int first_port) {
  if (net_startup() != 0) return -1;
  NetSocket sock = net_tcp_socket();
  if (sock == NET_INVALID_SOCKET) return -1;
  net_set_listen_options(sock);
  for (int port = first_port; port < first_port + PORT_TRIES; port++) {
    if (net_bind_any(sock, port) != 0) continue;
    // Winsock may report a taken wildcard address only at listen; treat it like a failed bind.
    if (net_listen(sock, LISTEN_BACKLOG) != 0) {
      net_close(sock);
      sock = net_tcp_socket();
      if (sock == NET_INVALID_SOCKET) return -1;
      net_set_listen_options(sock);
      continue;
    }
    session->port = port;
    session->listen_socket = sock;
    session->running.store(1);
    return 0;
  }
  net_close(sock);
  return -1;
}

static unsigned server_thread_main(void* arg) { return server_loop((ShareSession*)arg); }

int start_server_thread(ShareSession* session) {
  session->server_thread = thread_start(server_thread_main, session);
  if (session->server_thread != 0) return 0;
  net_close(session->listen_socket);
  session->listen_socket = NET_INVALID_SOCKET;
  session->port = 0;
  return -1;
}

void stop_server(ShareSession* session) {
  session->running.store(0);
  NetSocket listener = session->listen_socket;
  if (listener != NET_INVALID_SOCKET) {
    net_shutdown_both(listener);
    net_close(listener);
  }
  if (session->server_thread != 0) {
    thread_join(session->server_thread);
    session->server_thread = 0;
  }
  // Cleared only once the thread has ended: it read the field when it started.
  session->listen_socket = NET_INVALID_SOCKET;
  net_cleanup();
}
