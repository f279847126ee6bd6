/*
 * Answers a request for a file or the archive with a header and a DownloadSource, then keeps that
 * body's counts until it is closed. An open picks the byte range, formats the header and, for a
 * counted body, enters the source in the session's shared transfer counters. The caller then
 * alternates download_read and download_sent, passes what the phone got to download_delivered, and
 * ends with download_close, which takes the source out of the active counters. A source must hold
 * nothing when it is opened, since the open overwrites it without closing.
 */
#include "server/download.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "platform/files.h"
#include "platform/utf16.h"
#include "server/zip_source.h"

namespace {
const size_t QUOTED_TAIL_SIZE = 384;
const char EXTENDED_NAME[] = "\"; filename*=UTF-8''";

// RFC 5987's attr-char: what filename* carries as it is; every other byte goes as %XX.
bool is_attr_char(unsigned char c) {
  // strchr also finds the terminating zero of its string, so without the test for 0 a zero byte
  // would pass as an attr-char.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != 0 && strchr("!#$&+-.^_`|~", c));
}

// These two costs must equal what the loops in append_names write, or the name overruns its limit.
// A quote mark costs 2 + 3 = 5 bytes, a letter 1 + 1 = 2, and each byte of a non-ASCII character 1
// + 3 = 4.
size_t quoted_cost(char c) { return c == '"' || c == '\\' ? 2 : 1; }
size_t encoded_cost(char c) { return is_attr_char((unsigned char)c) ? 1 : 3; }

// Appends the name twice: as the inside of filename's quoted string ('"' and '\' escaped) and,
// after EXTENDED_NAME, as filename*'s percent-encoded UTF-8, which a browser takes as it is where
// it would percent-decode the quoted one. Control bytes are dropped from both; a name that does
// not fit `limit` is cut at a whole character, the same in both. Returns the new length.
size_t append_names(char* out, size_t len, size_t limit, const char* name) {
  size_t name_len = strlen(name);
  char* plain = (char*)malloc(name_len + 1);
  if (!plain) return len;
  size_t plain_len = 0;
  for (const unsigned char* p = (const unsigned char*)name; *p; p++)
    if (*p >= 32 && *p != 127) plain[plain_len++] = (char)*p;
  // How much of the plain name fits written twice; the cut then backs off to a character's start.
  size_t fits = 0;
  // The subtraction is unsigned: the caller has already checked that the 20 bytes of EXTENDED_NAME
  // fit, or room would wrap to a huge value.
  for (size_t room = limit - len - (sizeof EXTENDED_NAME - 1); fits < plain_len; fits++) {
    size_t cost = quoted_cost(plain[fits]) + encoded_cost(plain[fits]);
    if (cost > room) break;
    room -= cost;
  }
  fits = utf8_whole_prefix(plain, plain_len, fits);
  for (size_t i = 0; i < fits; i++) {
    if (quoted_cost(plain[i]) == 2) out[len++] = '\\';
    out[len++] = plain[i];
  }
  // The leading quote mark of EXTENDED_NAME closes the filename string that the head opened. No
  // terminator is copied; the tail brings it.
  memcpy(out + len, EXTENDED_NAME, sizeof EXTENDED_NAME - 1);
  len += sizeof EXTENDED_NAME - 1;
  for (size_t i = 0; i < fits; i++) {
    const unsigned char c = (unsigned char)plain[i];
    if (encoded_cost((char)c) == 1) {
      out[len++] = (char)c;
    } else {
      // The byte 0xC3 becomes %C3: c >> 4 is 12, the digit C, and c & 15 is 3. As c is unsigned,
      // neither index can be negative.
      out[len++] = '%';
      out[len++] = "0123456789ABCDEF"[c >> 4];
      out[len++] = "0123456789ABCDEF"[c & 15];
    }
  }
  free(plain);
  return len;
}

FileTransfers* transfers_of(const DownloadSource* source, ShareSession* session) {
  const int i = source->file_index;
  if (!source->counted) return nullptr;
  if (i == ARCHIVE_TRANSFER) return &session->transfers.archive;
  return i >= 0 && i < MAX_FILES ? &session->transfers.files[i] : nullptr;
}

// The phone has the whole file, or the whole archive and so each of its members.
void note_taken(const DownloadSource* source, ShareSession* session) {
  // No bounds check here: download_close calls this only when transfers_of found a slot, which for
  // a file proves the index.
  if (!source->archive) {
    session->transfers.files[source->file_index].taken.fetch_add(1);
    return;
  }
  for (int m = 0; m < source->archive->count; m++) {
    const int i = source->archive->members[m].file_index;
    if (i >= 0 && i < MAX_FILES) session->transfers.files[i].taken.fetch_add(1);
  }
}

// The header for an opened file. Its length, or -1.
int download_header(char* out, const char* path, const FileInfo* info, const ByteRange* range, const FileStamp* stamp) {
  char* copy = strdup(path);  // base_name may shorten the text it is given
  if (!copy) return -1;
  char date[HTTP_DATE_SIZE];
  format_http_date((int64_t)time(nullptr), date);
  int len = format_download_header(out, DOWNLOAD_HEADER_SIZE, base_name(copy), info->size, stamp, date, range);
  free(copy);
  return len;
}
}  // namespace

// The tail is formatted first, so that the name can be given just what is left. With cap 4096, a
// head of 100 and a tail of 250 bytes, the limit is 3845 and both copies of the name share 3845 -
// 100 - 20 = 3725.
int format_download_header(char* out, size_t cap, const char* name, int64_t size, const FileStamp* stamp,
                           const char* date, const ByteRange* range, const char* content_type, bool with_date) {
  char tail[QUOTED_TAIL_SIZE];
  int tail_len;
  const char* status;
  if (range->kind == RANGE_UNSATISFIABLE) {
    status = "416 Range Not Satisfiable";
    tail_len = snprintf(tail, sizeof tail, "\r\nContent-Range: bytes */%lld\r\nContent-Length: 0\r\n", (long long)size);
  } else if (range->kind == RANGE_PART) {
    // Both ends of a range are inclusive: first 100 and last 199 make a Content-Length of 100.
    status = "206 Partial Content";
    tail_len = snprintf(tail, sizeof tail, "\r\nContent-Range: bytes %lld-%lld/%lld\r\nContent-Length: %lld\r\n",
                        (long long)range->first, (long long)range->last, (long long)size,
                        (long long)(range->last - range->first + 1));
  } else {
    status = "200 OK";
    tail_len = snprintf(tail, sizeof tail, "\r\nContent-Length: %lld\r\n", (long long)size);
  }
  tail_len += snprintf(tail + tail_len, sizeof tail - (size_t)tail_len,
                       "Accept-Ranges: bytes\r\n%s%s%sETag: %s\r\nDate: %s\r\nConnection: close\r\n\r\n",
                       with_date ? "Last-Modified: " : "", with_date ? stamp->last_modified : "",
                       with_date ? "\r\n" : "", stamp->etag, date);
  if (tail_len < 0 || (size_t)tail_len >= sizeof tail) return -1;
  int head_len = snprintf(out, cap,
                          "HTTP/1.1 %s\r\nContent-Type: %s\r\n"
                          "Content-Disposition: attachment; filename=\"",
                          status, content_type);
  if (head_len < 0 || (size_t)head_len + sizeof EXTENDED_NAME - 1 + (size_t)tail_len + 1 > cap) return -1;
  size_t len = append_names(out, (size_t)head_len, cap - (size_t)tail_len - 1, name);
  memcpy(out + len, tail, (size_t)tail_len + 1);
  return (int)(len + (size_t)tail_len);
}

// Clears the source first, so each return without a body leaves it empty. The index is used
// unchecked and must name an entry of session->files.
DownloadStart download_open(ShareSession* session, int index, const RequestHead* head, bool counted, char* header,
                            int* header_len, DownloadSource* source) {
  *source = {};
  // The size comes from the open file: the body then never disagrees with Content-Length.
  FileInfo info;
  FILE* file = file_open_read(session->files[index], &info);
  if (!file) return DOWNLOAD_NOT_FOUND;
  FileStamp stamp;
  make_file_stamp(info.size, info.mtime, &stamp);
  ByteRange range = choose_range(head_header(head, "Range"), head_header(head, "If-Range"), info.size, &stamp);
  *header_len = download_header(header, session->files[index], &info, &range, &stamp);
  if (*header_len <= 0) {
    fclose(file);
    return DOWNLOAD_FAILED;
  }
  bool has_body = range.kind != RANGE_UNSATISFIABLE && (range.kind != RANGE_PART || file_seek(file, range.first) == 0);
  if (!has_body) {
    fclose(file);
    return DOWNLOAD_HEADER_ONLY;
  }
  source->file = file;
  source->counted = counted;
  source->file_index = index;
  source->length = range.kind == RANGE_PART ? range.last - range.first + 1 : info.size;
  source->unread = source->length;
  source->ends_at_file_end = range.kind == RANGE_WHOLE || range.last == info.size - 1;
  source->first = range.kind == RANGE_PART ? range.first : 0;
  source->file_size = info.size;
  source->file_mtime = info.mtime;
  FileTransfers* t = transfers_of(source, session);
  if (t) {
    t->active_total.fetch_add(source->length);
    t->active.fetch_add(1);
  }
  return DOWNLOAD_BODY;
}

size_t download_read(DownloadSource* source, char* out, size_t cap) {
  if (source->archive) {
    size_t got = zip_source_read(source->archive, out, cap);
    source->unread -= (int64_t)got;
    return got;
  }
  if (!source->file || source->unread <= 0) return 0;
  size_t want = source->unread < (int64_t)cap ? (size_t)source->unread : cap;
  size_t got = fread(out, 1, want, source->file);  // a read error ends the body early, as its end would
  // A short read leaves unread above 0, which keeps download_handed_whole false for a body cut off
  // early.
  source->unread -= (int64_t)got;
  return got;
}

// A failed archive does not count as waiting, so its empty read is taken as the end of the body.
bool download_waiting(const DownloadSource* source) {
  return source->archive && source->archive->waiting && !source->archive->failed;
}

void download_step(DownloadSource* source) {
  if (source->archive) zip_source_step(source->archive);
}

bool download_has_steps(const DownloadSource* source) {
  return source->archive && zip_source_has_steps(source->archive);
}

void download_sent(DownloadSource* source, int64_t n) { source->sent += n; }

// With 1000 sent and 600 delivered, a report of 1500 is cut to 1000 and adds 400; a later 900
// changes nothing. Negative reports, which delivery_refresh makes while the head is still
// unacknowledged, are ignored the same way. An uncounted source still has its own count updated.
void download_delivered(DownloadSource* source, ShareSession* session, int64_t delivered) {
  if (delivered > source->sent) delivered = source->sent;
  int64_t news = delivered - source->delivered;
  if (news <= 0) return;
  source->delivered = delivered;
  FileTransfers* t = transfers_of(source, session);
  if (!t) return;
  t->active_sent.fetch_add(news);
  session->transfers.bytes_sent.fetch_add(news);
}

// Both counts are needed: unread reaches 0 when the last chunk is read, while that chunk may not
// yet be with the socket. An empty file passes at once.
bool download_handed_whole(const DownloadSource* source) {
  return (source->file || source->archive) && source->unread == 0 && source->sent == source->length;
}

void download_close(DownloadSource* source, ShareSession* session, bool completed) {
  if (!source->file && !source->archive) return;
  // This comes before the archive is freed, because note_taken reads its member list.
  if (completed && transfers_of(source, session)) note_taken(source, session);
  if (source->file) fclose(source->file);
  zip_source_free(source->archive);
  source->file = nullptr;
  source->archive = nullptr;
  // What is taken off equals what was added: one active, the length from the open, and the steps
  // that made up delivered. Neither length nor file_index may therefore change while the source is
  // open. bytes_sent keeps its total.
  FileTransfers* t = transfers_of(source, session);
  if (t) {
    t->active.fetch_sub(1);
    t->active_sent.fetch_sub(source->delivered);
    t->active_total.fetch_sub(source->length);
    if (completed) t->completed.fetch_add(1);
  }
  // Cleared last, since transfers_of finds no slot without it.
  source->counted = false;
}

int format_archive_header(char* out, size_t cap, const char* name, int64_t size, const FileStamp* stamp,
                          const char* date, const ByteRange* range) {
  return format_download_header(out, cap, name, size, stamp, date, range, "application/zip", false);
}

// Owns zip until the source takes it over, and so frees it when no body follows. *source is
// written only on success.
DownloadStart archive_open(ShareSession* session, const RequestHead* head, const UiText* text, bool counted,
                           char* header, int* header_len, DownloadSource* source, uint64_t chosen) {
  ZipSource* zip = zip_source_make(session, true, chosen);
  if (!zip) return DOWNLOAD_NOT_FOUND;
  zip->known = session->file_crcs;
  FileStamp stamp;
  zip_source_stamp(zip, &stamp);
  const int64_t size = zip->layout.total;
  const ByteRange range = choose_range(head_header(head, "Range"), head_header(head, "If-Range"), size, &stamp);
  char name[ARCHIVE_NAME_SIZE], date[HTTP_DATE_SIZE];
  archive_name(name, zip->count, text);
  format_http_date((int64_t)time(nullptr), date);
  *header_len = format_archive_header(header, DOWNLOAD_HEADER_SIZE, name, size, &stamp, date, &range);
  if (*header_len <= 0 || range.kind == RANGE_UNSATISFIABLE) {
    zip_source_free(zip);
    return *header_len <= 0 ? DOWNLOAD_FAILED : DOWNLOAD_HEADER_ONLY;
  }
  // For 5000 bytes and a range from 1000 to the end, last is 4999, the length 4000 and
  // ends_at_file_end true; without a range, 0 to 4999 gives all 5000.
  const int64_t first = range.kind == RANGE_PART ? range.first : 0;
  const int64_t last = range.kind == RANGE_PART ? range.last : size - 1;
  zip_source_start(zip, first, last);
  *source = {};
  source->archive = zip;
  source->counted = counted;
  source->file_index = ARCHIVE_TRANSFER;
  source->length = source->unread = last - first + 1;
  source->ends_at_file_end = last == size - 1;
  // What the phone has of the archive is gathered over its ranges as for a file, while its
  // members stay the same.
  source->first = first;
  source->file_size = size;
  // An identity, not a time: delivery.cpp passes this field to the coverage calls next to the
  // size.
  source->file_mtime = (int64_t)zip_source_identity(zip);
  if (counted) {
    session->transfers.archive_files.store(zip->count);
    session->transfers.archive.active_total.fetch_add(source->length);
    session->transfers.archive.active.fetch_add(1);
  }
  return DOWNLOAD_BODY;
}
