// Reading request headers from the received text, without trusting any of it.
#pragma once
#include <stddef.h>
#include <stdint.h>

const int HEADER_VALUE_SIZE = 256;
const int HTTP_DATE_SIZE = 30;  // "Sun, 06 Nov 1994 08:49:37 GMT" and its NUL
const int ETAG_SIZE = 40;       // a quoted "<size hex>-<mtime hex>" and its NUL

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

// Whether `text` begins with `prefix`, ignoring ASCII case.
bool starts_with_nocase(const char* text, const char* prefix);
// Whether [text, end) is `word`, ignoring ASCII case.
bool equals_nocase(const char* text, const char* end, const char* word);
// The digits at *p as a number, *p moved past them; a number too large for 64 bits saturates
// at INT64_MAX (a huge number is only "far past the end"). False, *p unmoved, without a digit.
bool read_decimal(const char** p, int64_t* out);

// Finds the header `name` (case-insensitive) among the request's header lines, before the blank
// line, and copies its value without surrounding blanks. False when absent or longer than `size` - 1.
bool find_header(const char* request, const char* name, char* value, size_t size);
// How many header lines named `name` (case-insensitive) the request has before its blank line,
// or -1 when the text ends before a blank line: what follows could still hold more of them.
int count_header(const char* request, const char* name);

// Walks the request line and the header lines after it, whole lines only (ended by LF or CRLF).
// False when one cannot be read one way only: a CR that does not end its line, or a header line
// that does not start with a field name (letters, digits and !#$%&'*+-.^_`|~) followed at once
// by ":" (white space before the colon, a line folded onto the one before it, no colon at all).
// *head_length receives the length of the head with its blank line, or 0 when the blank line
// has not arrived (or a line before it is malformed).
bool header_lines_well_formed(const char* request, size_t* head_length);
// Whether the Content-Length header lines before the blank line all carry the same value, byte
// for byte after the blanks around it (no line, or one, always does).
bool content_lengths_agree(const char* request);

// A header value that is a decimal number and nothing else (Content-Length). A number too large
// for 64 bits saturates at INT64_MAX. False for anything else.
bool parse_length(const char* value, int64_t* length);

// One byte range of a file of `size` bytes from a Range value ("bytes=a-b", "bytes=a-",
// "bytes=-n"). Several ranges, another unit or junk give RANGE_WHOLE; a range that starts at
// or past the end, a zero suffix, or any range of an empty file, RANGE_UNSATISFIABLE.
ByteRange parse_byte_range(const char* value, int64_t size);

// What to send for a request, from its Range and If-Range headers and the file's size and stamp.
// If-Range must name the stamp's entity tag or its exact date; several ranges, another unit, a
// malformed header or a mismatching If-Range give RANGE_WHOLE.
ByteRange choose_range(const char* request, int64_t size, const FileStamp* stamp);
