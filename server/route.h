// Which answer a request's target asks for, from one table of the server's paths and the
// methods each serves. Reads the head record only. Server thread only.
#pragma once
#include <stdint.h>

#include "core/transfers.h"
#include "server/request_head.h"

// MISDIRECTED and FORBIDDEN are never given by match_route: request_guard turns requests into
// them, as the key's check does into FORBIDDEN, ASK_PIN and SLOWED.
enum Route {
  ROUTE_NONE,
  ROUTE_INDEX,
  ROUTE_DOWNLOAD,
  ROUTE_ARCHIVE,  // "/all" and "/all/<name>": every file in one ZIP archive; with "?f=", the files chosen
  ROUTE_SHUTDOWN,
  ROUTE_UPLOAD,
  ROUTE_THUMB,
  ROUTE_EVENTS,      // "/events": the texts the PC sends, as a stream of events
  ROUTE_MESSAGE_IN,  // "/r/<key>/text": a text from the phone (without the key, refused)
  ROUTE_PIN,         // "/pin?pin=<digits>": the PIN typed on the page of a private share
  ROUTE_MISDIRECTED,
  ROUTE_FORBIDDEN,
  ROUTE_ASK_PIN,  // a page of a private share asked for without its key: 403 and the PIN's page
  ROUTE_SLOWED,   // a key not looked at while the network's wrong codes are slowed: 429
};

// How a path stands to the session's key ("/r/<key>" before the path).
enum KeyUse {
  KEY_NOT_TAKEN,     // served without the key; under it, no path
  KEY_ONLY,          // a path under the key alone; without it, no path
  KEY_NEEDED,        // served under the key; without it, refused
  KEY_WHEN_PRIVATE,  // served under the key, and without it while the share is not private
};

struct RouteMatch {
  Route route;
  unsigned methods;  // the methods the route serves (method_bit); none for ROUTE_NONE
  KeyUse key_use;    // the route's; KEY_NOT_TAKEN for ROUTE_NONE
  bool keyed;        // the target carries the receiving key: "/r/<key>..."
  Span key;          // keyed: the key as it arrived
  int index;         // ROUTE_DOWNLOAD and ROUTE_THUMB: the list index, or -1 when negative or past 32 bits
  Span name;         // ROUTE_UPLOAD: the percent-encoded name, up to the query
  // ROUTE_ARCHIVE: the list entries its query's "f" names (bit i for entry i), 0 for every file;
  // chosen_unreadable when an "f" is there but is not a list of entries.
  uint64_t chosen;
  bool chosen_unreadable;
};

// The route of the head's target, from the one table of paths (route.cpp), each path matched
// after "/r/<key>" when the target carries a key. "/" and "/shutdown" must be the whole target (a
// query defeats them); "/all" and "/events" take a query (the page's stamp); "/dl/<n>" and
// "/thumb/<n>" read n as atoi does (a sign, digits, anything after ignored; no digits is 0);
// "/up/<name>" is an upload and "/text" a text, refused without the key. With the key, "/r/<key>" (or "/r/<key>/",
// either with a query) is the page, "/r/<key>/up/<name>" an upload and "/r/<key>/text" a text, and every path that a
// private share keeps under the key (KEY_WHEN_PRIVATE: the files, the archive, thumbnails, the stream, the end of the
// session) is the same path under it. "/pin" (with its query) takes a PIN, never under the key. The archive's query may
// choose its members: "f=0,3,7" (decimal entries, "," or "%2C" between them, in any order, each at most once in effect)
// among parameters joined by "&".
void match_route(const RequestHead* head, RouteMatch* match);
