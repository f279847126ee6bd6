// File downloads: the "/dl/N" answer, streamed in fixed chunks, with single-range resumption.
// Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "server/http_headers.h"

const int DOWNLOAD_HEADER_SIZE = 1024;
const int DOWNLOAD_CHUNK_SIZE = 16384;

struct Connection;

// The last component of a path; slash and backslash both separate, a drive "X:" is passed over,
// trailing separators are cut off in place. Returns a pointer into `path`, or "." for an empty
// path (or a bare drive), or "/" for separators only. `path` may be changed: pass a copy.
const char* base_name(char* path);

// Formats the answer header (200, 206 or 416) for a file of `size` bytes, with its stamp and
// the current time `date`. The name is quoted: '"' and '\' escaped, control bytes dropped, cut
// at a whole UTF-8 character if it does not fit. Returns the header's length (< `cap`), or -1
// if even an empty name does not fit.
int format_download_header(char* out, size_t cap, const char* name, int64_t size, const FileStamp* stamp,
                           const char* date, const ByteRange* range);

// Answers a request for list entry `index` on the connection: the 404 answer when the file cannot
// be opened, otherwise the header, after which the connection streams the body chunk by chunk.
void begin_download(Connection* c, ShareSession* session, int index, int64_t now);
// Reads the next chunk of the body into the connection's chunk. false at the end (or on a read error).
bool download_next_chunk(Connection* c);
// Counts `n` body bytes as sent.
void download_sent(Connection* c, ShareSession* session, int64_t n);
// Closes the file and settles the counters: completed when the body went out to the file's end.
void end_download(Connection* c, ShareSession* session);
