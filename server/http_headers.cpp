/*
 * Turns received header text into numbers and byte ranges, and a file's size and time into its
 * stamp. A download goes through choose_range, which compares If-Range with the text
 * make_file_stamp wrote and only then lets parse_byte_range read the Range value. The parsers step
 * a pointer up to the span's end, since no NUL marks it. Results go to the caller; no state is
 * kept between calls.
 */
#include "server/http_headers.h"

#include <stdio.h>
#include <string.h>

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char* skip_blanks(const char* p, const char* end) {
  while (p < end && is_blank(*p)) p++;
  return p;
}
}  // namespace

bool equals_nocase(Span a, Span b) {
  if (a.len != b.len) return false;
  for (size_t i = 0; i < a.len; i++)
    if (lower(a.at[i]) != lower(b.at[i])) return false;
  return true;
}

bool read_decimal(const char** p, const char* end, int64_t* out) {
  const char* s = *p;
  if (s == end || *s < '0' || *s > '9') return false;
  int64_t v = 0;
  // The test comes before the multiplication, so v cannot overflow; once at INT64_MAX it stays
  // there while the remaining digits are consumed.
  for (; s < end && *s >= '0' && *s <= '9'; s++) v = v > (INT64_MAX - 9) / 10 ? INT64_MAX : v * 10 + (*s - '0');
  *p = s;
  *out = v;
  return true;
}

bool parse_length(Span value, int64_t* length) {
  const char* p = value.at;
  // The last test refuses trailing text: "12x" gives false, though *length already holds 12.
  return p && read_decimal(&p, value.at + value.len, length) && p == value.at + value.len;
}

ByteRange parse_byte_range(Span value, int64_t size) {
  // For an empty file last is -1, so last - first + 1 still counts 0 bytes.
  ByteRange whole = {RANGE_WHOLE, 0, size - 1};
  ByteRange unsatisfiable = {RANGE_UNSATISFIABLE, 0, 0};
  if (!value.at) return whole;
  const char* end = value.at + value.len;
  const char* p = skip_blanks(value.at, end);
  const size_t UNIT = 5;  // "bytes"
  if ((size_t)(end - p) < UNIT || !equals_nocase(p, p + UNIT, "bytes")) return whole;
  p = skip_blanks(p + UNIT, end);
  if (p == end || *p++ != '=') return whole;
  p = skip_blanks(p, end);
  // An absent end keeps INT64_MAX and is cut to size - 1 below: "bytes=500-" of 2000 bytes gives
  // 500 to 1999.
  int64_t first = 0, last = INT64_MAX;
  bool has_first = read_decimal(&p, end, &first);
  p = skip_blanks(p, end);
  if (p == end || *p++ != '-') return whole;
  p = skip_blanks(p, end);
  bool has_last = read_decimal(&p, end, &last);
  p = skip_blanks(p, end);
  if (p != end || (!has_first && !has_last)) return whole;  // several ranges, or junk
  if (has_first && has_last && last < first) return whole;
  if (!has_first) {  // suffix: the last `last` bytes
    if (last == 0 || size == 0) return unsatisfiable;
    // With 2000 bytes, "-500" starts at 1500 and "-5000" at 0.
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
  // Day 0, 1970-01-01, was a Thursday, so the table starts there.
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

ByteRange choose_range(Span range, Span if_range, int64_t size, const FileStamp* stamp) {
  // Strong comparison only: a weak tag (W/"...") or another date means the file may have changed.
  if (if_range.at && !span_is(if_range, stamp->etag) && !span_is(if_range, stamp->last_modified)) {
    ByteRange whole = {RANGE_WHOLE, 0, size - 1};
    return whole;
  }
  return parse_byte_range(range, size);
}
