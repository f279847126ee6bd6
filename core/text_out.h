// The one bounded text writer: every page, row and line is written through it. It never writes
// past its buffer, keeps it NUL-terminated, and where something does not fit it cuts at a whole
// UTF-8 character and writes nothing more, so the buffer always holds a prefix of the whole text.
#pragma once
#include <stddef.h>

struct TextOut {
  char* buf;
  size_t cap;  // bytes of buf, the NUL included
  size_t len;  // bytes written; buf[len] is NUL when cap > 0
  bool cut;    // something did not fit whole: the caller may ask, and nothing more is written
};

// A writer over buf[0, cap), which it empties (buf[0] = NUL when cap > 0). With cap 0 it writes
// nothing and any text at all is a cut.
TextOut text_out(char* buf, size_t cap);

// Appends text[0, len), or when it does not fit its longest prefix that ends at a whole UTF-8
// character (utf8_whole_prefix), and marks the cut.
void out_span(TextOut* out, const char* text, size_t len);
// The same for a NUL-terminated text.
void out_text(TextOut* out, const char* text);
// A whole number in decimal digits, "-" before a negative one.
void out_number(TextOut* out, long long n);
// text[0, len) with & < > " ' written as HTML entities. An entity is one character: it is
// written whole or not at all.
void out_html(TextOut* out, const char* text, size_t len);
// ` data-<name>="<value>"`, the value HTML-escaped: a page's script takes its words from them.
void out_data_attribute(TextOut* out, const char* name, const char* value);
// The same for a whole number, in decimal digits: a script takes the server's limits from them.
void out_number_attribute(TextOut* out, const char* name, long long value);
// The texts' printf formats, of which only %s (a NUL-terminated text), %d (an int) and %% are
// understood; another '%' is written as it stands.
void out_format(TextOut* out, const char* format, ...);

// The bytes text[0, len) takes once escaped by out_html, and the most one byte can take.
size_t html_escaped_length(const char* text, size_t len);
const size_t HTML_ESCAPE_LONGEST = 6;  // "&quot;"
