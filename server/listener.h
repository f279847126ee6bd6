// Start and stop of the file server. Every function here runs on the main thread.
#pragma once
#include "core/session.h"
#include "platform/adapters.h"

const int PORT_TRIES = 100;                      // first_port .. first_port + 99
const int HOST_BUFFER_SIZE = ADDRESS_TEXT_SIZE;  // a dotted IPv4 address and its NUL
const int URL_BUFFER_SIZE = 256;                 // the address shown as a QR code
const int NO_FREE_PORT = -2;  // open_listener's and start_serving's answer when every port tried is taken

// Starts Winsock, binds one IPv4 TCP socket on INADDR_ANY to the first free port from
// first_port upward and listens with the system's largest backlog. 0 on success (port,
// listen_socket and running set; Winsock stays started until stop_server); NO_FREE_PORT when
// every port of the range is taken and -1 on any other failure, both with the session unchanged
// and Winsock's use ended again.
int open_listener(ShareSession* session, int first_port);
// Starts the server thread (server_loop). 0 on success; -1 when no thread could be started, in
// which case the listener is closed again, so that nobody is told a server is ready.
int start_server_thread(ShareSession* session);
// Starts serving from DEFAULT_PORT upward, as the command line and GENERATE QR both do: finds
// the LAN address (into host_buffer, HOST_BUFFER_SIZE bytes, empty when none), opens the
// listener, starts the thread, writes "http://<address>:<port>" into url_buffer (URL_BUFFER_SIZE
// bytes) and sets `serving`. 0 on success; NO_FREE_PORT or -1 (as open_listener) with nothing
// started and url_buffer unchanged.
int start_serving(ShareSession* session, char* host_buffer, char* url_buffer);
// Ends the session (session_end wakes the server thread), waits for the thread (it closes every
// connection, cutting a download in progress), closes the listener and ends the use of
// Winsock that open_listener began. Does nothing more when no listener was opened.
void stop_server(ShareSession* session);
