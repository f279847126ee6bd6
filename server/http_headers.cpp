#include "server/http_headers.h"

#include <stdio.h>
#include <string.h>

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A character of a field name (RFC 9110's tchar).
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("!#$%&'*+-.^_`|~", c));
}

const char* skip_blanks(const char* p) {
  while (is_blank(*p)) p++;
  return p;
}

}  // namespace

bool starts_with_nocase(const char* text, const char* prefix) {
  for (; *prefix; text++, prefix++)
    if (lower(*text) != lower(*prefix)) return false;
  return true;
}

bool equals_nocase(const char* text, const char* end, const char* word) {
  size_t n = strlen(word);
  if ((size_t)(end - text) != n) return false;
  for (size_t i = 0; i < n; i++)
    if (lower(text[i]) != lower(word[i])) return false;
  return true;
}

bool read_decimal(const char** p, int64_t* out) {
  const char* s = *p;
  if (*s < '0' || *s > '9') return false;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) v = v > (INT64_MAX - 9) / 10 ? INT64_MAX : v * 10 + (*s - '0');
  *p = s;
  *out = v;
  return true;
}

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

bool header_lines_well_formed(const char* request, size_t* head_length) {
  *head_length = 0;
  bool request_line = true;
  for (const char* line = request;;) {
    const char* lf = strchr(line, '\n');
    if (!lf) return true;  // the rest has not arrived whole
    size_t len = (size_t)(lf - line);
    if (len > 0 && line[len - 1] == '\r') len--;
    if (memchr(line, '\r', len)) return false;
    if (!request_line && len == 0) {
      *head_length = (size_t)(lf + 1 - request);
      return true;
    }
    if (!request_line) {
      size_t name = 0;
      while (name < len && is_token_char(line[name])) name++;
      if (name == 0 || name == len || line[name] != ':') return false;
    }
    request_line = false;
    line = lf + 1;
  }
}

bool content_lengths_agree(const char* request) {
  const char NAME[] = "Content-Length";
  const size_t name_len = sizeof NAME - 1;
  const char* first = nullptr;
  size_t first_len = 0;
  for (const char* line = strchr(request, '\n'); line; line = strchr(line, '\n')) {
    line++;
    if (*line == '\r' || *line == '\n' || *line == '\0') break;  // the blank line, as find_header sees it
    if (!starts_with_nocase(line, NAME) || line[name_len] != ':') continue;
    const char* v = skip_blanks(line + name_len + 1);
    size_t len = strcspn(v, "\r\n");
    while (len > 0 && is_blank(v[len - 1])) len--;
    if (!first) {
      first = v;
      first_len = len;
    } else if (len != first_len || memcmp(v, first, len) != 0) {
      return false;
    }
  }
  return true;
}

bool parse_length(const char* value, int64_t* length) { return read_decimal(&value, length) && *value == '\0'; }

ByteRange parse_byte_range(const char* value, int64_t size) {
  ByteRange whole = {RANGE_WHOLE, 0, size - 1};
  ByteRange unsatisfiable = {RANGE_UNSATISFIABLE, 0, 0};
  const char* p = skip_blanks(value);
  if (!starts_with_nocase(p, "bytes")) return whole;
  p = skip_blanks(p + 5);
  if (*p++ != '=') return whole;
  p = skip_blanks(p);
  int64_t first = 0, last = INT64_MAX;
  bool has_first = read_decimal(&p, &first);
  p = skip_blanks(p);
  if (*p++ != '-') return whole;
  p = skip_blanks(p);
  bool has_last = read_decimal(&p, &last);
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

void make_file_stamp(int64_t size, int64_t mtime, FileStamp* stamp) {
  format_http_date(mtime, stamp->last_modified);
  snprintf(stamp->etag, sizeof stamp->etag, "\"%llx-%llx\"", (unsigned long long)size, (unsigned long long)mtime);
}

void format_http_date(int64_t seconds, char out[HTTP_DATE_SIZE]) {
  static const char* const DAYS[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (seconds < 0) seconds = 0;
  int64_t days = seconds / 86400, rem = seconds % 86400;
  // Civil date from days since 1970-01-01 (proleptic Gregorian), by 400-year eras.
  int64_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  snprintf(out, HTTP_DATE_SIZE, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[days % 7], (int)day, MONTHS[month - 1],
           (int)(year % 10000), (int)(rem / 3600), (int)(rem / 60 % 60), (int)(rem % 60));
}

ByteRange choose_range(const char* request, int64_t size, const FileStamp* stamp) {
  ByteRange whole = {RANGE_WHOLE, 0, size - 1};
  if (!request) return whole;
  char value[HEADER_VALUE_SIZE];
  if (!find_header(request, "Range", value, sizeof value)) return whole;
  char if_range[HEADER_VALUE_SIZE];
  // Strong comparison only: a weak tag (W/"...") or another date means the file may have changed.
  if (find_header(request, "If-Range", if_range, sizeof if_range) && strcmp(if_range, stamp->etag) != 0 &&
      strcmp(if_range, stamp->last_modified) != 0)
    return whole;
  return parse_byte_range(value, size);
}
