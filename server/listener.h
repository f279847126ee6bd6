// Start and stop of the file server. All three run on the main thread.
#pragma once
#include "app/session.h"

const int PORT_TRIES = 100;  // first_port .. first_port + 99
const int LISTEN_BACKLOG = 5;

// Starts Winsock, binds one IPv4 TCP socket on INADDR_ANY to the first free port from
// first_port upward and listens. 0 on success (port, listen_socket and running set), -1 with the
// session unchanged.
int open_listener(ShareSession* session, int first_port);
// Starts the server thread (server_loop). 0 on success; -1 when no thread could be started, in
// which case the listener is closed again, so that nobody is told a server is ready.
int start_server_thread(ShareSession* session);
// Clears running, closes the listener (waking a blocked accept), waits for the server thread
// (it finishes the connection in hand first) and ends this use of Winsock.
void stop_server(ShareSession* session);
