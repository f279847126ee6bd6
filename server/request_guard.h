// Which requests the server obeys. A page on another site can make the phone's or the PC's
// browser send requests here, and a name rebound to this address makes them look same-origin to
// the browser: the request's own headers tell both apart. Every function reads the head record
// only, and judges a head whose blank line has not arrived as one that may hide anything.
#pragma once

#include "server/request_head.h"
#include "server/route.h"

// True when the head is whole and has no Host header, or exactly one that names an IPv4 address
// ("a.b.c.d"), an IPv6 address in brackets, or "localhost", each with or without ":port".
// False for any other name, two Host headers, or a head that is not whole.
bool host_allowed(const RequestHead* head);
// True when the request may end the session or store a file (it does not come from another
// site): Sec-Fetch-Site is "same-origin" or "none", or it is absent and Origin and Referer,
// where present, name http://<the request's Host>. False also for a repeated header or a head
// that is not whole.
bool same_site_request(const RequestHead* head);
// The route to take: ROUTE_MISDIRECTED when the Host is refused, ROUTE_FORBIDDEN for a shutdown,
// an upload or a text from another site, otherwise `route` unchanged.
Route guard_route(const RequestHead* head, Route route);
