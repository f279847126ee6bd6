// Files the phone sends: "PUT /up/<name>" with the file's bytes as the body, written as they
// arrive into a hidden file in the session's upload folder and given their name once whole.
// Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"

const int64_t UPLOAD_SPACE_MARGIN = 64LL << 20;  // what an upload must leave free on the disk
const int UPLOAD_NAME_TRIES = 1000;              // "name (2).ext" ... before giving up
const int UPLOAD_IDLE_LIMIT_MS = 20000;          // a body that stops arriving for this long is dropped
extern const char UPLOAD_PART_SUFFIX[];          // ".ferrylink-part": the file while it is written

struct Connection;

// Starts an upload for the percent-encoded name of `len` bytes: 403 while receiving is off, 411
// without a Content-Length (or with a chunked body), 400 for a malformed name or length, 413
// when the disk lacks the length plus UPLOAD_SPACE_MARGIN; otherwise the connection receives
// the body (some of which may already be in its request buffer).
void begin_upload(Connection* c, ShareSession* session, const char* encoded_name, size_t len, int64_t now);
// Receives and writes what has arrived; once the body is whole, publishes the file under its
// name, or the first free "name (n).ext", and answers 201 with the stored name.
void upload_receive(Connection* c, ShareSession* session, int64_t now);
// Drops an upload that did not finish: closes and deletes its file and settles the counters.
void end_upload(Connection* c, ShareSession* session);
