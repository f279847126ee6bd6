#include "server/download.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/files.h"
#include "server/answers.h"
#include "server/http_headers.h"

namespace {
bool is_separator(char c) { return c == '/' || c == '\\'; }

// Appends the name as the inside of a quoted string, whole characters only, leaving `room`
// bytes for what follows. Returns the new length.
size_t append_quoted_name(char* out, size_t len, size_t limit, const char* name) {
  for (const unsigned char* p = (const unsigned char*)name; *p;) {
    if (*p < 32 || *p == 127) {
      p++;
      continue;
    }
    size_t char_len = 1;
    if (*p >= 0xC0) {
      while (p[char_len] >= 0x80 && p[char_len] < 0xC0) char_len++;
    }
    bool escape = *p == '"' || *p == '\\';
    if (len + char_len + (escape ? 1 : 0) > limit) break;
    if (escape) out[len++] = '\\';
    memcpy(out + len, p, char_len);
    len += char_len;
    p += char_len;
  }
  return len;
}
}  // namespace

const char* base_name(char* path) {
  if (path[0] == '\0') return ".";
  char* rest = path;
  if (path[1] == ':') {
    rest = path + 2;
    if (*rest == '\0') return ".";
  }
  char* candidate = rest;
  for (char* p = rest; *p;) {
    if (!is_separator(*p)) {
      p++;
      continue;
    }
    char* run = p;
    while (is_separator(*p)) p++;
    if (*p) {
      candidate = p;
    } else {
      memset(run, 0, (size_t)(p - run));
    }
  }
  return *candidate ? candidate : "/";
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

int format_download_header(char* out, size_t cap, const char* name, int64_t size, const char* last_modified,
                           const ByteRange* range) {
  char tail[256];
  int tail_len;
  const char* status;
  if (range->kind == RANGE_UNSATISFIABLE) {
    status = "416 Range Not Satisfiable";
    tail_len =
        snprintf(tail, sizeof tail, "\"\r\nContent-Range: bytes */%lld\r\nContent-Length: 0\r\n", (long long)size);
  } else if (range->kind == RANGE_PART) {
    status = "206 Partial Content";
    tail_len = snprintf(tail, sizeof tail, "\"\r\nContent-Range: bytes %lld-%lld/%lld\r\nContent-Length: %lld\r\n",
                        (long long)range->first, (long long)range->last, (long long)size,
                        (long long)(range->last - range->first + 1));
  } else {
    status = "200 OK";
    tail_len = snprintf(tail, sizeof tail, "\"\r\nContent-Length: %lld\r\n", (long long)size);
  }
  tail_len += snprintf(tail + tail_len, sizeof tail - (size_t)tail_len,
                       "Accept-Ranges: bytes\r\nLast-Modified: %s\r\nConnection: close\r\n\r\n", last_modified);
  int head_len = snprintf(out, cap,
                          "HTTP/1.1 %s\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Disposition: attachment; filename=\"",
                          status);
  if (head_len < 0 || (size_t)head_len + (size_t)tail_len + 1 > cap) return -1;
  size_t len = append_quoted_name(out, (size_t)head_len, cap - (size_t)tail_len - 1, name);
  memcpy(out + len, tail, (size_t)tail_len + 1);
  return (int)(len + (size_t)tail_len);
}

ByteRange choose_range(const char* request, int64_t size, const char* last_modified) {
  ByteRange whole = {RANGE_WHOLE, 0, size - 1};
  if (!request) return whole;
  char value[HEADER_VALUE_SIZE];
  if (!find_header(request, "Range", value, sizeof value)) return whole;
  char if_range[HEADER_VALUE_SIZE];
  if (find_header(request, "If-Range", if_range, sizeof if_range) && strcmp(if_range, last_modified) != 0)
    return whole;  // an entity tag or another date: the file may have changed
  return parse_byte_range(value, size);
}

void send_file(NetSocket client, const char* path, const char* request) {
  // The size comes from the open file: the body then never disagrees with Content-Length.
  FileInfo info;
  FILE* file = file_open_read(path, &info);
  if (!file) {
    net_send_all(client, NOT_FOUND_ANSWER, sizeof NOT_FOUND_ANSWER - 1);
    return;
  }
  char* copy = strdup(path);
  if (copy) {
    char last_modified[HTTP_DATE_SIZE];
    format_http_date(info.mtime, last_modified);
    ByteRange range = choose_range(request, info.size, last_modified);
    char header[DOWNLOAD_HEADER_SIZE];
    int header_len = format_download_header(header, sizeof header, base_name(copy), info.size, last_modified, &range);
    if (header_len > 0 && net_send_all(client, header, (size_t)header_len) == 0 && range.kind != RANGE_UNSATISFIABLE) {
      int64_t left = range.kind == RANGE_PART ? range.last - range.first + 1 : info.size;
      if (range.kind != RANGE_PART || file_seek(file, range.first) == 0) {
        static_assert(DOWNLOAD_CHUNK_SIZE <= 65536, "chunk lives on the server thread's stack");
        char chunk[DOWNLOAD_CHUNK_SIZE];
        while (left > 0) {
          size_t want = left < DOWNLOAD_CHUNK_SIZE ? (size_t)left : sizeof chunk;
          size_t got = fread(chunk, 1, want, file);
          if (got == 0 || net_send_all(client, chunk, got) != 0) break;
          left -= (int64_t)got;
        }
      }
    }
  }
  free(copy);
  fclose(file);
}
