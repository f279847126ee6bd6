// The answers the server writes by hand, in one place: the fixed texts and the formatters of
// the status answers and the session-ended page. Every connection closes after its answer; the
// answers added to the original set say so with "Connection: close", the 404 and the
// session-ended page keep their original bytes, which have no Connection header.
#pragma once
#include <stddef.h>

#include "core/texts.h"
#include "server/request_head.h"

// The fixed 404 for a listed file that cannot be opened, sent whole.
inline constexpr char NOT_FOUND_ANSWER[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 14\r\n\r\nFile not found";
// For a thumbnail not made yet: the page asks again a little later.
inline constexpr char THUMB_PENDING_ANSWER[] =
    "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nCache-Control: no-store\r\nContent-Length: 0\r\n"
    "Connection: close\r\n\r\n";
// For an upload or a text from an address already sending PEER_UPLOADS bodies: refused before
// anything is stored, and the page sends the file again once one of the others is done.
inline constexpr char BODIES_PAST_SHARE_ANSWER[] =
    "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// For a request whose Host names this machine by another name (a rebound DNS name), sent whole.
inline constexpr char MISDIRECTED_ANSWER[] =
    "HTTP/1.1 421 Misdirected Request\r\nContent-Length: 19\r\nConnection: close\r\n\r\nMisdirected request";
// For "/shutdown" or an upload asked by a page on another site, or an upload while receiving is
// off; sent whole, and the session goes on.
inline constexpr char FORBIDDEN_ANSWER[] =
    "HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\nConnection: close\r\n\r\nForbidden";
// For a request whose head does not fit the request buffer (REQUEST_SIZE), sent whole.
inline constexpr char HEADERS_TOO_LARGE_ANSWER[] =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 31\r\nConnection: close\r\n\r\n"
    "Request header fields too large";
// For a request whose head cannot be read one way only (parse_request_head), sent whole.
inline constexpr char MALFORMED_REQUEST_ANSWER[] =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 25\r\nConnection: close\r\n\r\nMalformed request headers";
// The header before the index page; the page ends where the connection closes. No page tells
// another site its address: a keyed page's address is its key.
inline constexpr char INDEX_HEADER[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nReferrer-Policy: no-referrer\r\n"
    "Connection: close\r\n\r\n";

const int SHUTDOWN_ANSWER_SIZE = 1024;
const int STATUS_ANSWER_SIZE = 1024;
const int OLD_PAGE_ANSWER_SIZE = 1024;

// The answers to an upload or a text: a status and a short text each; several may share a status.
enum StatusAnswer {
  STATUS_CREATED,           // 201, with the stored name
  STATUS_BAD_NAME,          // 400
  STATUS_BAD_LENGTH,        // 400: a Content-Length that is not a decimal number
  STATUS_LENGTH_REQUIRED,   // 411
  STATUS_TOO_LARGE,         // 413
  STATUS_NOT_STORED,        // 500
  STATUS_DISK_FULL,         // 507
  STATUS_BAD_MESSAGE,       // 400: a text that is empty or not UTF-8
  STATUS_MESSAGE_TOO_LONG,  // 413: a text over MESSAGE_LIMIT bytes
  STATUS_ANSWER_COUNT
};

// The formatters write a NUL-terminated answer into `out` and return its length (< cap), or -1
// when it does not fit (or the answer is unknown), writing nothing past `cap`.

// The answer's status line and its text as the body, or for STATUS_CREATED the JSON
// {"name": "<name>"} (escaped as JSON).
int format_status_answer(char* out, size_t cap, StatusAnswer answer, const char* name);
// 405 for a method the path does not serve, with an Allow header naming the `methods` it does
// (a mask of method_bit; none on a path that serves nothing).
int format_method_not_allowed(char* out, size_t cap, unsigned methods);
// The page that tells the phone the session has ended, in its language.
int format_shutdown_answer(char* out, size_t cap, const UiText* text);
// 410 for a request from a page of a session that has ended: a short page in its language that
// says to scan the new code.
int format_old_page_answer(char* out, size_t cap, const UiText* text);
