// A request's head, read once: the request line and the header lines as spans into the received
// text, with what the answer needs of them. Every later step (the route, the guard, the key, the
// download's range, the upload, the page's language) reads this record; nothing else reads the received
// bytes. No heap, no I/O. Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "server/http_headers.h"

const int REQUEST_SIZE = 2048;  // received request text, always NUL-terminated
// The header lines one head holds. The shortest ("a:" and its LF) takes three bytes, so a head
// that fits REQUEST_SIZE never has more.
const int HEAD_FIELDS_MAX = REQUEST_SIZE / 3;

enum Method { METHOD_GET, METHOD_HEAD, METHOD_PUT, METHOD_POST, METHOD_OPTIONS, METHOD_OTHER };
// A set of methods is a mask of these bits.
constexpr unsigned method_bit(Method method) { return 1u << method; }
// The method's name as a request line gives it (case-sensitive); "" for METHOD_OTHER.
const char* method_name(Method method);

enum HeadVerdict {
  HEAD_READABLE,    // whole, and every reader of it reads the same
  HEAD_INCOMPLETE,  // no blank line yet, and room for more in the request buffer
  HEAD_TOO_LARGE,   // no blank line, and the request buffer (REQUEST_SIZE) is full: 431
  HEAD_MALFORMED,   // a NUL, a stray CR or a malformed header line in it, line ends that put its end
                    // in two places, or Content-Length lines that disagree: 400
};

// A header line's name and its value without the blanks around it, as offsets into the text.
struct HeadField {
  uint16_t name, name_len;
  uint16_t value, value_len;
};

struct RequestHead {
  const char* text;     // the received bytes every span points into
  HeadVerdict verdict;  // as parse_request_head returned it
  size_t length;        // the request line and header lines with the blank line; 0 until it arrived
  Method method;
  Span line;    // the request line without its line end; empty until it arrived whole
  Span target;  // the request line's second token as it arrived; empty when there is none
  Span path;    // the target before its query or fragment ("?", "#")
  int field_count;
  HeadField fields[HEAD_FIELDS_MAX];  // the header lines in their order, whole lines only
  bool lengths_agree;                 // every Content-Length line carries the same value, byte for byte
  bool has_length;                    // the (first) Content-Length is a decimal number: content_length
  int64_t content_length;             // saturates at INT64_MAX
  // The whole head announces a body: a Transfer-Encoding, or a Content-Length other than a plain 0.
  bool body_follows;
};

// Reads the first `received` bytes of `text` (NUL-terminated after them) into *head and judges
// them. Only whole lines are read: a line still arriving is neither judged nor recorded, except
// that a NUL anywhere before the blank line makes the head malformed. The spans stay valid while
// `text` does.
HeadVerdict parse_request_head(const char* text, size_t received, RequestHead* head);

// The value of header `name` (case-insensitive) among the head's lines: the first line's when
// there are several; `at` null when there is none. *lines, when given, receives how many lines
// carry the name, so that a repeated header can be told from a single one.
Span head_header(const RequestHead* head, const char* name, int* lines = nullptr);
// Header line i (0 <= i < field_count) as it arrived, from its name to its value's end: the
// blanks after the value and the line end left out.
Span head_field_line(const RequestHead* head, int i);
