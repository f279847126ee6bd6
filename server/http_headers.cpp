#include "server/http_headers.h"

#include <string.h>

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool starts_with_nocase(const char* text, const char* prefix) {
  for (; *prefix; text++, prefix++)
    if (lower(*text) != lower(*prefix)) return false;
  return true;
}

const char* skip_blanks(const char* p) {
  while (is_blank(*p)) p++;
  return p;
}

// Digits at *p as a number that saturates at INT64_MAX: a huge number is only "far past the end".
bool read_number(const char** p, int64_t* out) {
  const char* s = *p;
  if (*s < '0' || *s > '9') return false;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) v = v > (INT64_MAX - 9) / 10 ? INT64_MAX : v * 10 + (*s - '0');
  *p = s;
  *out = v;
  return true;
}
}  // namespace

bool find_header(const char* request, const char* name, char* value, size_t size) {
  size_t name_len = strlen(name);
  const char* line = strchr(request, '\n');  // headers start after the request line
  while (line) {
    line++;
    if (*line == '\r' || *line == '\n' || *line == '\0') return false;  // the blank line ends them
    if (starts_with_nocase(line, name) && line[name_len] == ':') {
      const char* v = skip_blanks(line + name_len + 1);
      size_t len = strcspn(v, "\r\n");
      while (len > 0 && is_blank(v[len - 1])) len--;
      if (len + 1 > size) return false;
      memcpy(value, v, len);
      value[len] = '\0';
      return true;
    }
    line = strchr(line, '\n');
  }
  return false;
}

int count_header(const char* request, const char* name) {
  size_t name_len = strlen(name);
  int count = 0;
  for (const char* line = strchr(request, '\n'); line; line = strchr(line, '\n')) {
    line++;
    if (*line == '\r' || *line == '\n') return count;  // the blank line, as find_header sees it
    if (*line == '\0') break;
    if (starts_with_nocase(line, name) && line[name_len] == ':') count++;
  }
  return -1;
}

ByteRange parse_byte_range(const char* value, int64_t size) {
  ByteRange whole = {RANGE_WHOLE, 0, size - 1};
  ByteRange unsatisfiable = {RANGE_UNSATISFIABLE, 0, 0};
  const char* p = skip_blanks(value);
  if (!starts_with_nocase(p, "bytes")) return whole;
  p = skip_blanks(p + 5);
  if (*p++ != '=') return whole;
  p = skip_blanks(p);
  int64_t first = 0, last = INT64_MAX;
  bool has_first = read_number(&p, &first);
  p = skip_blanks(p);
  if (*p++ != '-') return whole;
  p = skip_blanks(p);
  bool has_last = read_number(&p, &last);
  p = skip_blanks(p);
  if (*p != '\0' || (!has_first && !has_last)) return whole;  // several ranges, or junk
  if (has_first && has_last && last < first) return whole;
  if (!has_first) {  // suffix: the last `last` bytes
    if (last == 0 || size == 0) return unsatisfiable;
    first = last >= size ? 0 : size - last;
    last = size - 1;
  }
  if (first >= size) return unsatisfiable;
  if (last >= size) last = size - 1;
  ByteRange part = {RANGE_PART, first, last};
  return part;
}
