// Reading a request and routing it: the request line, the routes, and the answer each route gets.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"

const int REQUEST_SIZE = 2048;           // received request text, always NUL-terminated
const int METHOD_SIZE = 10;              // at most 9 bytes of method
const int PATH_SIZE = 256;               // at most 255 bytes of path
const int RECEIVE_LIMIT_MS = 2000;       // how long a connection may take to send its request
const int SEND_LIMIT_MS = 20000;         // how long a socket may take nothing before the connection is dropped
const int CLOSE_LINGER_MS = 1000;        // how long we drain an incomplete request's rest before closing
const int CLOSE_DRAIN_LIMIT_MS = 30000;  // while the rest keeps arriving (a refused upload's body), at most this

// MISDIRECTED and FORBIDDEN are never given by route_path: request_guard turns requests into them.
enum Route {
  ROUTE_NONE,
  ROUTE_INDEX,
  ROUTE_DOWNLOAD,
  ROUTE_SHUTDOWN,
  ROUTE_UPLOAD,
  ROUTE_MISDIRECTED,
  ROUTE_FORBIDDEN
};

// Splits the request at white space: the first token into method (cut to 9 bytes), the second
// into path (cut to 255 bytes); a missing token leaves its field empty.
void parse_request_line(const char* request, char method[METHOD_SIZE], char path[PATH_SIZE]);
// The route of a path ("/up/<name>" is ROUTE_UPLOAD). For ROUTE_DOWNLOAD, *index receives the list index or -1 when the
// number is negative or does not fit 32 bits (the caller also checks it against the list).
Route route_path(const char* path, int* index);
// Whether the request's headers are complete (a blank line has arrived).
bool request_complete(const char* request);
// Where the body begins: the length of the request line and headers with their blank line, or
// 0 while the blank line has not arrived.
size_t request_head_length(const char* request);
// The request target (second token) as it arrived, uncut: its start, and its length in *len.
const char* request_target(const char* request, size_t* len);

struct Connection;
// Routes the request the connection has received and starts its answer: the index page, a
// download, the session-ended page (after which the session ends), or no answer at all.
void answer_request(Connection* c, ShareSession* session, int64_t now);
