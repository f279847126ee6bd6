// The server thread's loop: one connection at a time, one request per connection.
#pragma once
#include <stddef.h>

#include "app/session.h"

const int REQUEST_SIZE = 2048;      // received request text, always NUL-terminated
const int METHOD_SIZE = 10;         // at most 9 bytes of method
const int PATH_SIZE = 256;          // at most 255 bytes of path
const int RECEIVE_LIMIT_MS = 2000;  // how long a silent or slow client may hold the thread
const int SEND_LIMIT_MS = 20000;    // how long one send may wait for a phone that stopped reading
const int CLOSE_LINGER_MS = 1000;   // how long we drain an incomplete request's rest before closing

// MISDIRECTED and FORBIDDEN are never given by route_path: request_guard turns requests into them.
enum Route { ROUTE_NONE, ROUTE_INDEX, ROUTE_DOWNLOAD, ROUTE_SHUTDOWN, ROUTE_MISDIRECTED, ROUTE_FORBIDDEN };

// Splits the request at white space: the first token into method (cut to 9 bytes), the second
// into path (cut to 255 bytes); a missing token leaves its field empty.
void parse_request_line(const char* request, char method[METHOD_SIZE], char path[PATH_SIZE]);
// The route of a path. For ROUTE_DOWNLOAD, *index receives the list index or -1 when the
// number is negative or does not fit 32 bits (the caller also checks it against the list).
Route route_path(const char* path, int* index);
// Whether the request's headers are complete (a blank line has arrived).
bool request_complete(const char* request);

// The thread body. Returns 0 once running is cleared.
unsigned server_loop(ShareSession* session);
// Reads, routes and answers one accepted connection, then closes it.
void serve_connection(ShareSession* session, NetSocket client);
