#include "server/download.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "platform/files.h"
#include "server/answers.h"
#include "server/connection.h"

namespace {
bool is_separator(char c) { return c == '/' || c == '\\'; }

// Appends the name as the inside of a quoted string, whole characters only, up to `limit`
// bytes. Returns the new length.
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

FileTransfers* transfers_of(Connection* c, ShareSession* session) {
  return c->file_index >= 0 && c->file_index < TRANSFER_FILES ? &session->transfers.files[c->file_index] : nullptr;
}

// The header for an opened file, into the connection's chunk. Its length, or -1.
int download_header(Connection* c, const char* path, const FileInfo* info, const ByteRange* range,
                    const FileStamp* stamp) {
  char* copy = strdup(path);  // base_name may shorten the text it is given
  if (!copy) return -1;
  char date[HTTP_DATE_SIZE];
  format_http_date((int64_t)time(nullptr), date);
  static_assert(DOWNLOAD_HEADER_SIZE <= DOWNLOAD_CHUNK_SIZE, "the header goes out from the chunk");
  int len = format_download_header(c->chunk, DOWNLOAD_HEADER_SIZE, base_name(copy), info->size, stamp, date, range);
  free(copy);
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

int format_download_header(char* out, size_t cap, const char* name, int64_t size, const FileStamp* stamp,
                           const char* date, const ByteRange* range) {
  char tail[384];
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
                       "Accept-Ranges: bytes\r\nLast-Modified: %s\r\nETag: %s\r\nDate: %s\r\nConnection: close\r\n\r\n",
                       stamp->last_modified, stamp->etag, date);
  if (tail_len < 0 || (size_t)tail_len >= sizeof tail) return -1;
  int head_len = snprintf(out, cap,
                          "HTTP/1.1 %s\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Disposition: attachment; filename=\"",
                          status);
  if (head_len < 0 || (size_t)head_len + (size_t)tail_len + 1 > cap) return -1;
  size_t len = append_quoted_name(out, (size_t)head_len, cap - (size_t)tail_len - 1, name);
  memcpy(out + len, tail, (size_t)tail_len + 1);
  return (int)(len + (size_t)tail_len);
}

void begin_download(Connection* c, ShareSession* session, int index, int64_t now) {
  // The size comes from the open file: the body then never disagrees with Content-Length.
  FileInfo info;
  FILE* file = file_open_read(session->files[index], &info);
  if (!file) {
    connection_answer(c, NOT_FOUND_ANSWER, sizeof NOT_FOUND_ANSWER - 1, now);
    return;
  }
  FileStamp stamp;
  make_file_stamp(info.size, info.mtime, &stamp);
  ByteRange range = choose_range(c->request, info.size, &stamp);
  int header_len = download_header(c, session->files[index], &info, &range, &stamp);
  if (header_len <= 0) {
    fclose(file);
    connection_finish(c, session, now);
    return;
  }
  bool has_body = range.kind != RANGE_UNSATISFIABLE && (range.kind != RANGE_PART || file_seek(file, range.first) == 0);
  if (!has_body) {
    fclose(file);  // the header alone: a 416, or a range we could not reach
    connection_answer(c, c->chunk, (size_t)header_len, now);
    return;
  }
  c->file = file;
  c->file_index = index;
  c->body_total = range.kind == RANGE_PART ? range.last - range.first + 1 : info.size;
  c->body_left = c->body_total;
  c->body_sent = 0;
  c->body_ends_at_file_end = range.kind == RANGE_WHOLE || range.last == info.size - 1;
  FileTransfers* t = transfers_of(c, session);
  if (t) {
    t->active_total.fetch_add(c->body_total);
    t->active.fetch_add(1);
  }
  connection_answer(c, c->chunk, (size_t)header_len, now);
}

bool download_next_chunk(Connection* c) {
  if (!c->file || c->body_left <= 0) return false;
  size_t want = c->body_left < DOWNLOAD_CHUNK_SIZE ? (size_t)c->body_left : sizeof c->chunk;
  size_t got = fread(c->chunk, 1, want, c->file);
  if (got == 0) return false;  // a read error ends the body early, as the end of the file would
  c->body_left -= (int64_t)got;
  c->out = c->chunk;
  c->out_left = got;
  c->out_is_body = true;
  return true;
}

void download_sent(Connection* c, ShareSession* session, int64_t n) {
  c->body_sent += n;
  FileTransfers* t = transfers_of(c, session);
  if (t) t->active_sent.fetch_add(n);
  session->transfers.bytes_sent.fetch_add(n);
}

void end_download(Connection* c, ShareSession* session) {
  if (c->file) fclose(c->file);
  c->file = nullptr;
  FileTransfers* t = transfers_of(c, session);
  if (t) {
    t->active.fetch_sub(1);
    t->active_sent.fetch_sub(c->body_sent);
    t->active_total.fetch_sub(c->body_total);
    if (c->body_sent == c->body_total && c->body_ends_at_file_end) t->completed.fetch_add(1);
  }
  c->file_index = -1;
}
