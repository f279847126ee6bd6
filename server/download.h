// File downloads: the "/dl/N" answer, streamed in fixed chunks, with single-range resumption.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/net.h"

const int DOWNLOAD_HEADER_SIZE = 1024;
const int DOWNLOAD_CHUNK_SIZE = 16384;
const int HTTP_DATE_SIZE = 30;  // "Sun, 06 Nov 1994 08:49:37 GMT" and its NUL

// The last component of a path; slash and backslash both separate, a drive "X:" is passed over,
// trailing separators are cut off in place. Returns a pointer into `path`, or "." for an empty
// path (or a bare drive), or "/" for separators only. `path` may be changed: pass a copy.
const char* base_name(char* path);

// Seconds since 1970 as an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT").
void format_http_date(int64_t seconds, char out[HTTP_DATE_SIZE]);

enum RangeKind { RANGE_WHOLE, RANGE_PART, RANGE_UNSATISFIABLE };

struct ByteRange {
  RangeKind kind;
  int64_t first;  // RANGE_PART: first and last byte, inclusive, within the file
  int64_t last;
};

// What to send for a request, from its Range and If-Range headers and the file's size and
// Last-Modified text. Several ranges, another unit, a malformed header or a mismatching
// If-Range give RANGE_WHOLE.
ByteRange choose_range(const char* request, int64_t size, const char* last_modified);

// Formats the answer header (200, 206 or 416) for a file of `size` bytes. The name is quoted:
// '"' and '\' escaped, control bytes dropped, cut at a whole UTF-8 character if it does not fit.
// Returns the header's length (< `cap`), or -1 if even an empty name does not fit.
int format_download_header(char* out, size_t cap, const char* name, int64_t size, const char* last_modified,
                           const ByteRange* range);

// Sends the file named by the UTF-8 `path`: the 404 answer when it cannot be opened, otherwise
// the header and the bytes asked for. `request` (may be null) is the text received for this request.
void send_file(NetSocket client, const char* path, const char* request);
