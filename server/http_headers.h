// Readers of header values and the download's stamps. Each works on the value it is given (a
// span of the received text); none looks for a header in a request: request_head does that once.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

const int HTTP_DATE_SIZE = 30;  // "Sun, 06 Nov 1994 08:49:37 GMT" and its NUL
const int ETAG_SIZE = 40;       // a quoted "<size hex>-<mtime hex>" and its NUL

// Bytes of the received text, not NUL-terminated; `at` null for something absent.
struct Span {
  const char* at;
  size_t len;
};
inline Span span_of(const char* text) { return {text, strlen(text)}; }
// Whether the span is `word`, byte for byte.
inline bool span_is(Span s, const char* word) {
  return s.at && s.len == strlen(word) && memcmp(s.at, word, s.len) == 0;
}

enum RangeKind { RANGE_WHOLE, RANGE_PART, RANGE_UNSATISFIABLE };

struct ByteRange {
  RangeKind kind;
  int64_t first;  // RANGE_PART: first and last byte, inclusive, within the file
  int64_t last;
};

// What tells a resuming browser that the file is still the one it began: the Last-Modified date
// and a strong entity tag made of the size and the modification time.
struct FileStamp {
  char last_modified[HTTP_DATE_SIZE];
  char etag[ETAG_SIZE];
};
void make_file_stamp(int64_t size, int64_t mtime, FileStamp* stamp);

// Seconds since 1970 as an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT").
void format_http_date(int64_t seconds, char out[HTTP_DATE_SIZE]);

// Whether the two are the same bytes but for ASCII case.
bool equals_nocase(Span a, Span b);
inline bool equals_nocase(Span s, const char* word) { return s.at && equals_nocase(s, span_of(word)); }
inline bool equals_nocase(const char* text, const char* end, const char* word) {
  return equals_nocase({text, (size_t)(end - text)}, span_of(word));
}
// The digits at *p (before `end`) as a number, *p moved past them; a number too large for 64
// bits saturates at INT64_MAX (a huge number is only "far past the end"). False, *p unmoved,
// without a digit.
bool read_decimal(const char** p, const char* end, int64_t* out);

// A header value that is a decimal number and nothing else (Content-Length). A number too large
// for 64 bits saturates at INT64_MAX. False for anything else.
bool parse_length(Span value, int64_t* length);

// One byte range of a file of `size` bytes from a Range value ("bytes=a-b", "bytes=a-",
// "bytes=-n"). Several ranges, another unit or junk give RANGE_WHOLE; a range that starts at
// or past the end, a zero suffix, or any range of an empty file, RANGE_UNSATISFIABLE.
ByteRange parse_byte_range(Span value, int64_t size);

// What to send, from a request's Range and If-Range values (`at` null when absent) and the
// file's size and stamp. If-Range must name the stamp's entity tag or its exact date; several
// ranges, another unit, a malformed value or a mismatching If-Range give RANGE_WHOLE.
ByteRange choose_range(Span range, Span if_range, int64_t size, const FileStamp* stamp);
