// Which requests the server obeys. A page on another site can make the phone's or the PC's
// browser send requests here, and a name rebound to this address makes them look same-origin to
// the browser: the request's own headers tell both apart. Every function reads only the
// NUL-terminated request text and only the header lines before its blank line.
#pragma once

#include "server/request.h"

// What the head of a request (its first `received` bytes, NUL-terminated) allows.
enum HeadVerdict {
  HEAD_READABLE,    // whole, and every reader of it reads the same
  HEAD_INCOMPLETE,  // no blank line yet, and room for more in the request buffer
  HEAD_TOO_LARGE,   // no blank line, and the request buffer (REQUEST_SIZE) is full: 431
  HEAD_MALFORMED,   // a NUL, a stray CR or a malformed header line in it, or Content-Length
                    // lines that disagree: 400
};
// Judges the head before anything in it is believed: a header that one reader takes for a Host
// (or a length) and another does not must not reach the Host check or the body.
HeadVerdict check_request_head(const char* request, size_t received);

// True when the request has no Host header, or exactly one that names an IPv4 address
// ("a.b.c.d"), an IPv6 address in brackets, or "localhost", each with or without ":port".
// False for any other name, two Host headers, or headers that do not end in the text.
bool host_allowed(const char* request);
// True when the request may end the session or store a file (it does not come from another
// site): Sec-Fetch-Site is "same-origin" or "none", or it is
// absent and Origin and Referer, where present, name http://<the request's Host>. False also for
// a repeated header or headers that do not end in the text.
bool same_site_request(const char* request);
// The route to take: ROUTE_MISDIRECTED when the Host is refused, ROUTE_FORBIDDEN for a shutdown
// or an upload from another site, otherwise `route` unchanged.
Route guard_route(const char* request, Route route);
