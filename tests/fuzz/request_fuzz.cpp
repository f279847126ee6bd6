// Arbitrary bytes through everything the server does with a request short of the socket: the
// answer it describes, the upload it takes into a temporary folder, and the page and header
// builders. The first byte picks which.
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/texts.h"
#include "platform/files.h"
#include "platform/utf16.h"
#include "server/download.h"
#include "server/http_headers.h"
#include "server/index_page.h"
#include "server/request.h"
#include "server/request_guard.h"
#include "server/request_head.h"
#include "server/route.h"
#include "server/upload_name.h"

namespace {
// A session with one listed file and a folder for uploads, made once for the whole run.
struct FuzzWorld {
  ShareSession session;
  char folder[256];
  char upload_folder[300];
};

FuzzWorld* world() {
  static FuzzWorld* w = [] {
    FuzzWorld* made = new FuzzWorld;
    session_clear(&made->session);
    if (session_alloc_files(&made->session) != 0) abort();
    strcpy(made->folder, "/tmp/ferry-fuzz-XXXXXX");
    if (!mkdtemp(made->folder)) abort();
    char path[300];
    snprintf(path, sizeof path, "%s/listed.bin", made->folder);
    FILE* f = fopen(path, "wb");
    if (!f || fwrite("0123456789", 1, 10, f) != 10 || fclose(f) != 0) abort();
    if (session_add_path(&made->session, path) != 0) abort();
    if (message_shelf_put(&made->session.messages, MESSAGE_TO_PHONE, "kept", 4) == 0) abort();
    snprintf(made->session.upload_folder, sizeof made->session.upload_folder, "%s/in", made->folder);
    snprintf(made->session.receive_key, sizeof made->session.receive_key, "abcdefghjk");
    return made;
  }();
  return w;
}

// A name Windows stores as it reads: UTF-8, nothing hidden in it, no device.
bool plain_name(const char* name) {
  size_t len = strlen(name);
  if (len == 0 || len > (size_t)UPLOAD_NAME_LIMIT || strpbrk(name, "/\\<>:\"|?*")) return false;
  for (size_t i = 0, used = 0; i < len; i += used) {
    long c = utf8_next(name + i, len - i, &used);
    if (c < 32 || c == 127 || is_hidden_format_character(c)) return false;
  }
  return name[len - 1] != '.' && name[len - 1] != ' ' && !is_device_name(name);
}

// Whatever a phone sends as a name, the stored one stays a plain name within the limit.
void fuzz_upload_name(const char* request) {
  char name[UPLOAD_NAME_SIZE];
  if (upload_name_from_path(request, strlen(request), name) && !plain_name(name)) abort();
}

// A readable head ends in its blank line within what arrived; every span lies inside it, every
// field name is a token directly followed by its colon; and every shorter prefix of it waits for
// more (a head is judged only once it is whole).
void check_head(const RequestHead* head, size_t received) {
  if (head->verdict != HEAD_READABLE) return;
  const char* text = head->text;
  if (head->length < 2 || head->length > received || text[head->length - 1] != '\n' || !head->lengths_agree) abort();
  for (int i = 0; i < head->field_count; i++) {
    const HeadField* f = &head->fields[i];
    if (f->name_len == 0 || (size_t)f->value + f->value_len >= head->length || text[f->name + f->name_len] != ':')
      abort();
  }
  if (head->target.at < text || head->target.at + head->target.len > text + head->length) abort();
  if (head->path.at != head->target.at || head->path.len > head->target.len) abort();
  static RequestHead prefix;
  const size_t prefixes[] = {head->length - 1, head->length / 2};
  for (size_t n : prefixes)
    if (parse_request_head(text, n, &prefix) != HEAD_INCOMPLETE) abort();
}

// An answer's head: a status line "HTTP/1.1 NNN ...", header lines "Name: value", a blank line,
// all within the bytes to send.
void check_answer_head(const char* bytes, size_t length) {
  if (length < 13 || memcmp(bytes, "HTTP/1.1 ", 9) != 0) abort();
  for (int i = 9; i < 12; i++)
    if (bytes[i] < '0' || bytes[i] > '9') abort();
  if (bytes[12] != ' ') abort();
  const char* end = (const char*)memmem(bytes, length, "\r\n\r\n", 4);
  if (!end) abort();
  for (const char* line = (const char*)memchr(bytes, '\n', length) + 1; line < end + 2;) {
    const char* eol = (const char*)memchr(line, '\n', (size_t)(end + 4 - line));
    const char* colon = (const char*)memchr(line, ':', (size_t)(eol - line));
    if (!colon || colon == line || colon[1] != ' ' || eol[-1] != '\r') abort();
    for (const char* p = line; p < colon; p++)
      if (*p <= ' ' || *p == 127) abort();
    line = eol + 1;
  }
}

// An answer or a close, never both; what is sent is a well-formed answer.
void check_answer(const Answer* a) {
  if (a->kind == ANSWER_NONE) {
    if (a->bytes || a->length != 0) abort();
    return;
  }
  if (a->kind == ANSWER_UPLOAD) {
    if (!a->upload.part) abort();
    return;
  }
  if (a->kind == ANSWER_MESSAGE_IN) {
    if (!a->message_in.bytes || a->message_in.missing <= 0 || a->message_in.missing > MESSAGE_LIMIT) abort();
    return;
  }
  if (!a->bytes || a->length == 0) abort();
  check_answer_head(a->bytes, a->length);
  if (a->kind == ANSWER_FILE && !a->download.file && !a->download.archive) abort();  // a file or the archive
}

// The stored file is inside the upload folder under a plain name; it is removed again.
void check_stored(const UploadSink* sink) {
  if (!plain_name(sink->stored_name)) abort();
  char path[600];
  snprintf(path, sizeof path, "%s/%s", world()->session.upload_folder, sink->stored_name);
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != sink->length) abort();
  unlink(path);
}

// Nothing is left behind: no part files, no counters of transfers still running.
void check_settled(const ShareSession* session) {
  const TransferStats* t = &session->transfers;
  if (t->uploads_active.load() != 0 || t->upload_total.load() != 0 || t->files[0].active.load() != 0) abort();
  DIR* dir = opendir(session->upload_folder);
  if (!dir) return;
  for (dirent* e = readdir(dir); e; e = readdir(dir))
    if (strstr(e->d_name, UPLOAD_PART_SUFFIX)) abort();
  closedir(dir);
}

// The request as the connection would hold it, answered; an upload is fed the bytes that
// came after the head, and is abandoned (as a peer that went away) when they are too few.
void fuzz_answer(const RequestHead* head, size_t received, bool receiving) {
  ShareSession* session = &world()->session;
  session->receiving.store(receiving ? 1 : 0);
  memset(&session->wrong_keys, 0, sizeof session->wrong_keys);  // each input guesses afresh
  Answer a;
  answer_request(session, head, 0x7F000001, &a);
  check_answer(&a);
  // A request that brings a body is never met by a bare close.
  if ((head->method == METHOD_PUT || head->method == METHOD_POST) && a.kind == ANSWER_NONE) abort();
  if (a.kind == ANSWER_UPLOAD) {
    const char* request = head->text;
    size_t start = head->length;
    size_t early = start < received ? received - start : 0;
    UploadStep step = upload_take(&a.upload, session, request + start, early);
    if (step != UPLOAD_MORE) {
      if (step == UPLOAD_STORED) check_stored(&a.upload);
      answer_upload_end(&a);
      check_answer(&a);
      if (a.kind == ANSWER_NONE) abort();
    }
  } else if (a.kind == ANSWER_MESSAGE_IN) {
    const size_t start = head->length;
    const size_t early = start < received ? received - start : 0;
    if (message_sink_take(&a.message_in, session, head->text + start, early)) {
      answer_message_end(&a);
      check_answer(&a);
      if (a.kind == ANSWER_NONE) abort();
    }
  } else if (a.kind == ANSWER_STREAM) {
    // Whatever the stream was told it had, what it sends next is one whole event: a text (with
    // its id) or a named one (the list changed).
    const size_t length = message_stream_next(&a.stream, session);
    const bool whole = strncmp(a.stream.event, "id: ", 4) == 0 || strncmp(a.stream.event, "event: ", 7) == 0;
    if (length > 0 && (!whole || strcmp(a.stream.event + length - 2, "\n\n") != 0)) abort();
  } else if (a.kind == ANSWER_FILE) {
    char chunk[64];
    int64_t read = 0;
    for (size_t got; (got = download_read(&a.download, chunk, sizeof chunk)) > 0;) read += (int64_t)got;
    if (read != a.download.length) abort();
  }
  answer_release(&a, session);
  check_settled(session);
}

void fuzz_request(const char* request, size_t received, bool receiving) {
  fuzz_upload_name(request);
  static RequestHead head;  // too large for a fuzzer's stack frame to hold comfortably
  parse_request_head(request, received, &head);
  check_head(&head, received);
  RouteMatch match;
  match_route(&head, &match);
  Route route = guard_route(&head, match.route);
  if (route == ROUTE_FORBIDDEN && host_allowed(&head) == same_site_request(&head)) abort();
  const int64_t sizes[] = {0, 1, 16384, 5368709120LL, INT64_MAX};
  for (int64_t size : sizes) {
    const FileStamp stamp = {"Sun, 06 Nov 1994 08:49:37 GMT", "\"1-2\""};
    ByteRange r = choose_range(head_header(&head, "Range"), head_header(&head, "If-Range"), size, &stamp);
    if (r.kind == RANGE_PART && (r.first < 0 || r.last < r.first || r.last >= size)) abort();
  }
  fuzz_answer(&head, received, receiving);
}

// Bytes after the selector: a name, a NUL, then a template.
void fuzz_page(const char* data, size_t size) {
  const char* name = data;
  size_t name_len = strnlen(data, size);
  const char* page_template = name_len < size ? data + name_len + 1 : "";
  char* copy = strdup(name);
  const ListedFile files[2] = {{copy, 12345, false}, {copy, -1, true}};
  static char list[FILE_LIST_SIZE];
  static char page[PAGE_SIZE];
  static char section[UPLOAD_SECTION_SIZE];
  build_file_list(list, sizeof list, files, 2, &TEXT_EN, &world()->session.limits);
  if (copy && !strstr(list, "href='/dl/1'")) abort();  // whatever the name, every file has its link
  build_upload_section(section, sizeof section, &TEXT_ES);
  build_index_page(page, sizeof page, page_template, list, section, "<p>note</p>", &TEXT_ES);
  char header[DOWNLOAD_HEADER_SIZE];
  ByteRange range = {RANGE_PART, 0, 9};
  const FileStamp stamp = {"Sun, 06 Nov 1994 08:49:37 GMT", "\"a-2\""};
  int len = format_download_header(header, sizeof header, base_name(copy), 10, &stamp, stamp.last_modified, &range);
  if (len > 0) check_answer_head(header, (size_t)len);
  free(copy);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The server reads at most REQUEST_SIZE - 1 bytes and always ends them with a NUL.
  size_t len = size - 1 < (size_t)REQUEST_SIZE - 1 ? size - 1 : (size_t)REQUEST_SIZE - 1;
  char* text = (char*)calloc(1, size);  // size - 1 bytes and a NUL
  memcpy(text, data + 1, size - 1);
  if (data[0] & 1) {
    fuzz_page(text, size - 1);
  } else {
    text[len] = '\0';
    fuzz_request(text, len, (data[0] & 2) != 0);
  }
  free(text);
  return 0;
}
