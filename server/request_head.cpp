#include "server/request_head.h"

#include <string.h>

static_assert(REQUEST_SIZE <= 65536, "a head's offsets are 16 bits");
static_assert((REQUEST_SIZE - 2) / 3 <= HEAD_FIELDS_MAX, "every header line of a head that fits has its field");

namespace {
const char* const METHOD_NAMES[] = {"GET", "HEAD", "PUT", "POST", "OPTIONS"};
static_assert(sizeof METHOD_NAMES / sizeof *METHOD_NAMES == METHOD_OTHER, "a name for every method but OTHER");

bool is_blank(char c) { return c == ' ' || c == '\t'; }
// White space inside the request line, as the server has always split it.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// A character of a field name (RFC 9110's tchar).
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("!#$%&'*+-.^_`|~", c));
}

Span next_token(const char** p, const char* end) {
  while (*p < end && is_separator(**p)) (*p)++;
  const char* start = *p;
  while (*p < end && !is_separator(**p)) (*p)++;
  return {start, (size_t)(*p - start)};
}

void read_request_line(RequestHead* head, const char* line, size_t len) {
  head->line = {line, len};
  const char* p = line;
  Span method = next_token(&p, line + len);
  head->target = next_token(&p, line + len);
  for (int m = METHOD_GET; m < METHOD_OTHER; m++)
    if (span_is(method, METHOD_NAMES[m])) head->method = (Method)m;
  size_t path = 0;
  while (path < head->target.len && head->target.at[path] != '?' && head->target.at[path] != '#') path++;
  head->path = {head->target.at, path};
}

// A header line is a field name followed at once by ":" (no white space before the colon, no
// line folded onto the one before it). False for anything else.
bool read_field(RequestHead* head, const char* line, size_t len) {
  size_t name = 0;
  while (name < len && is_token_char(line[name])) name++;
  if (name == 0 || name == len || line[name] != ':') return false;
  size_t value = name + 1, end = len;
  while (value < end && is_blank(line[value])) value++;
  while (end > value && is_blank(line[end - 1])) end--;
  const uint16_t at = (uint16_t)(line - head->text);
  head->fields[head->field_count++] = {at, (uint16_t)name, (uint16_t)(at + value), (uint16_t)(end - value)};
  return true;
}

bool same_bytes(Span a, Span b) { return a.len == b.len && memcmp(a.at, b.at, a.len) == 0; }

// What the header lines say of a body, once the head is whole. False when the lengths disagree.
bool read_body_length(RequestHead* head) {
  Span first = head_header(head, "Content-Length");
  for (int i = 0; i < head->field_count; i++) {
    const HeadField* f = &head->fields[i];
    if (equals_nocase({head->text + f->name, f->name_len}, "Content-Length") &&
        !same_bytes({head->text + f->value, f->value_len}, first))
      head->lengths_agree = false;
  }
  head->has_length = first.at && parse_length(first, &head->content_length);
  const bool empty_body = !first.at || (head->has_length && head->content_length == 0);
  head->body_follows = head_header(head, "Transfer-Encoding").at || !empty_body;
  return head->lengths_agree;
}

HeadVerdict read_head(const char* text, size_t received, RequestHead* head) {
  bool bare_lf = false;  // the line before ended in LF alone
  for (size_t start = 0;;) {
    const char* line = text + start;
    const size_t rest = received - start;
    const char* lf = (const char*)memchr(line, '\n', rest);
    if (!lf) {
      // A NUL ends the head for every reader of text: what follows it could never be judged.
      if (memchr(line, '\0', rest)) return HEAD_MALFORMED;
      return received >= (size_t)REQUEST_SIZE - 1 ? HEAD_TOO_LARGE : HEAD_INCOMPLETE;
    }
    size_t len = (size_t)(lf - line);
    const bool crlf = len > 0 && line[len - 1] == '\r';
    if (crlf) len--;
    if (memchr(line, '\0', len) || memchr(line, '\r', len)) return HEAD_MALFORMED;
    if (start == 0) {
      read_request_line(head, line, len);
    } else if (len == 0) {
      // A CRLF blank line after an LF alone: a reader that looks for "\r\n\r\n" or "\n\n" finds
      // the head's end elsewhere, or nowhere.
      if (crlf && bare_lf) return HEAD_MALFORMED;
      head->length = (size_t)(lf + 1 - text);
      return read_body_length(head) ? HEAD_READABLE : HEAD_MALFORMED;
    } else if (head->field_count == HEAD_FIELDS_MAX) {
      return HEAD_TOO_LARGE;  // never, by HEAD_FIELDS_MAX; the bound keeps the write in the table
    } else if (!read_field(head, line, len)) {
      return HEAD_MALFORMED;
    }
    bare_lf = !crlf;
    start = (size_t)(lf + 1 - text);
  }
}
}  // namespace

const char* method_name(Method method) { return method >= 0 && method < METHOD_OTHER ? METHOD_NAMES[method] : ""; }

HeadVerdict parse_request_head(const char* text, size_t received, RequestHead* head) {
  head->text = text;
  head->length = 0;
  head->method = METHOD_OTHER;
  head->line = head->target = head->path = {text, 0};
  head->field_count = 0;
  head->lengths_agree = true;
  head->has_length = head->body_follows = false;
  head->content_length = 0;
  head->verdict = read_head(text, received, head);
  return head->verdict;
}

Span head_header(const RequestHead* head, const char* name, int* lines) {
  Span found = {nullptr, 0};
  int count = 0;
  for (int i = 0; i < head->field_count; i++) {
    const HeadField* f = &head->fields[i];
    if (!equals_nocase({head->text + f->name, f->name_len}, name)) continue;
    if (count++ == 0) found = {head->text + f->value, f->value_len};
  }
  if (lines) *lines = count;
  return found;
}

Span head_field_line(const RequestHead* head, int i) {
  const HeadField* f = &head->fields[i];
  return {head->text + f->name, (size_t)(f->value + f->value_len - f->name)};
}
