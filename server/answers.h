// The answers the server writes by hand, in one place: the fixed texts and the formatters of
// the status answers and the session-ended page. Every connection closes after its answer; the
// answers added to the original set say so with "Connection: close", the 404 and the
// session-ended page keep their original bytes, which have no Connection header.
#pragma once
#include <stddef.h>

#include "core/texts.h"

// The fixed 404 for a listed file that cannot be opened, sent whole.
inline constexpr char NOT_FOUND_ANSWER[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 14\r\n\r\nFile not found";
// For a request whose Host names this machine by another name (a rebound DNS name), sent whole.
inline constexpr char MISDIRECTED_ANSWER[] =
    "HTTP/1.1 421 Misdirected Request\r\nContent-Length: 19\r\nConnection: close\r\n\r\nMisdirected request";
// For "/shutdown" or an upload asked by a page on another site, or an upload while receiving is
// off; sent whole, and the session goes on.
inline constexpr char FORBIDDEN_ANSWER[] =
    "HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\nConnection: close\r\n\r\nForbidden";
// The header before the index page; the page ends where the connection closes.
inline constexpr char INDEX_HEADER[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nConnection: close\r\n\r\n";

const int SHUTDOWN_ANSWER_SIZE = 1024;
const int STATUS_ANSWER_SIZE = 1024;

// Both formatters write a NUL-terminated answer into `out` and return its length (< cap), or -1
// when it does not fit (or the status is unknown), writing nothing past `cap`.

// An answer with a status from the table (201, 400, 411, 413, 500, 507) and a short text body,
// or for 201 the JSON {"name": "<name>"} (escaped as JSON).
int format_status_answer(char* out, size_t cap, int status, const char* name);
// The page that tells the phone the session has ended, in its language.
int format_shutdown_answer(char* out, size_t cap, const UiText* text);
