#include "server/request.h"

#include <stdlib.h>
#include <string.h>

#include "core/texts.h"
#include "server/answers.h"
#include "server/http_headers.h"
#include "server/index_page.h"
#include "server/receive_key.h"
#include "server/request_guard.h"
#include "server/zip_source.h"

static_assert(DOWNLOAD_HEADER_SIZE <= ANSWER_HEAD_SIZE, "a download's header is written into the answer");
static_assert(SHUTDOWN_ANSWER_SIZE <= ANSWER_HEAD_SIZE, "the session-ended page is written into the answer");
static_assert(STATUS_ANSWER_SIZE <= ANSWER_HEAD_SIZE, "status answers are written into the answer");

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Copies the token at *p into out (at most size - 1 bytes, the rest of the token skipped).
const char* take_token(const char* p, char* out, size_t size) {
  while (*p && is_space(*p)) p++;
  size_t n = 0;
  for (; *p && !is_space(*p); p++)
    if (n + 1 < size) out[n++] = *p;
  out[n] = '\0';
  return p;
}

// atoi's reading (a sign, then digits; none reads as 0) with out-of-range values reported as -1.
int read_index(const char* p) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  read_decimal(&p, &value);
  return value > INT32_MAX || (negative && value != 0) ? -1 : (int)value;
}

void send_bytes(Answer* a, const char* bytes, size_t length) {
  a->kind = ANSWER_BYTES;
  a->bytes = bytes;
  a->length = length;
}

void send_head(Answer* a, int length) {
  if (length > 0)
    send_bytes(a, a->head, (size_t)length);
  else
    a->kind = ANSWER_NONE;
}

void send_status(Answer* a, StatusAnswer status, const char* name) {
  send_head(a, format_status_answer(a->head, sizeof a->head, status, name));
}

void answer_index_page(Answer* a, ShareSession* session, const UiText* text, bool keyed) {
  size_t len = 0;
  a->page = build_index_answer(session, text, keyed, &len);
  if (!a->page) return;
  a->kind = ANSWER_PAGE;
  a->bytes = a->page;
  a->length = len;
}

// A HEAD request gets the same answer, body included, but is no download the window counts.
// ARCHIVE_TRANSFER as the index is the archive of every file.
void answer_download(Answer* a, ShareSession* session, int index, const char* request, bool counted) {
  int header_len = 0;
  const DownloadStart start = index == ARCHIVE_TRANSFER
                                  ? archive_open(session, request, counted, a->head, &header_len, &a->download)
                                  : download_open(session, index, request, counted, a->head, &header_len, &a->download);
  switch (start) {
    case DOWNLOAD_BODY:
      a->kind = ANSWER_FILE;
      a->bytes = a->head;
      a->length = (size_t)header_len;
      return;
    case DOWNLOAD_HEADER_ONLY: return send_bytes(a, a->head, (size_t)header_len);
    case DOWNLOAD_NOT_FOUND: return send_bytes(a, NOT_FOUND_ANSWER, sizeof NOT_FOUND_ANSWER - 1);
    case DOWNLOAD_FAILED: return;
  }
}

// `name` is the rest of the request's own target after ".../up/": the path field is cut at 255
// bytes, and a percent-encoded name may be longer.
void answer_upload(Answer* a, ShareSession* session, const char* request, const char* name, size_t len) {
  a->body_unread = true;  // until the body has been read, an early answer must drain it
  size_t name_len = strcspn(name, "?# \t\r\n");
  if (name_len > len) name_len = len;
  switch (upload_open(session, request, name, name_len, &a->upload)) {
    case UPLOAD_TAKE: break;
    case UPLOAD_OFF: return send_bytes(a, FORBIDDEN_ANSWER, sizeof FORBIDDEN_ANSWER - 1);
    case UPLOAD_NO_LENGTH: return send_status(a, STATUS_LENGTH_REQUIRED, nullptr);
    case UPLOAD_BAD_LENGTH: return send_status(a, STATUS_BAD_LENGTH, nullptr);
    case UPLOAD_BAD_NAME: return send_status(a, STATUS_BAD_NAME, nullptr);
    case UPLOAD_NO_SPACE: return send_status(a, STATUS_TOO_LARGE, nullptr);
    case UPLOAD_NO_FILE: return send_status(a, STATUS_NOT_STORED, nullptr);
  }
  a->kind = ANSWER_UPLOAD;
  char value[HEADER_VALUE_SIZE];
  a->send_continue = find_header(request, "Expect", value, sizeof value) && strcmp(value, "100-continue") == 0;
}

// What a target that carries the receiving key asks for: "/r/<key>" the page with the upload
// section, "/r/<key>/up/<name>" an upload (the name's start in *name).
Route keyed_route(const char* rest, size_t rest_len, const char** name, size_t* name_len) {
  if (rest_len > 0 && rest[0] == '/' && (rest_len == 1 || rest[1] == '?')) rest_len = 0;  // "/r/<key>/" too
  if (rest_len == 0 || rest[0] == '?') return ROUTE_INDEX;
  if (rest_len >= 4 && strncmp(rest, "/up/", 4) == 0) {
    *name = rest + 4;
    *name_len = rest_len - 4;
    return ROUTE_UPLOAD;
  }
  return ROUTE_NONE;
}

void answer_shutdown(Answer* a, const UiText* text) {
  send_head(a, format_shutdown_answer(a->head, sizeof a->head, text));
  a->ends_session = a->kind != ANSWER_NONE;
}
}  // namespace

void parse_request_line(const char* request, char method[METHOD_SIZE], char path[PATH_SIZE]) {
  const char* p = take_token(request, method, METHOD_SIZE);
  take_token(p, path, PATH_SIZE);
}

Route route_path(const char* path, int* index) {
  if (strcmp(path, "/") == 0) return ROUTE_INDEX;
  if (strcmp(path, "/shutdown") == 0) return ROUTE_SHUTDOWN;
  if (strncmp(path, "/up/", 4) == 0) return ROUTE_UPLOAD;
  if (strcmp(path, "/all") == 0 || strncmp(path, "/all/", 5) == 0) return ROUTE_ARCHIVE;
  if (strncmp(path, "/dl/", 4) == 0) {
    *index = read_index(path + 4);
    return ROUTE_DOWNLOAD;
  }
  return ROUTE_NONE;
}

bool request_head_complete(const char* request) { return request_head_length(request) > 0; }

size_t request_head_length(const char* request) {
  const char* crlf = strstr(request, "\r\n\r\n");
  const char* lf = strstr(request, "\n\n");
  if (crlf && (!lf || crlf < lf)) return (size_t)(crlf - request) + 4;
  return lf ? (size_t)(lf - request) + 2 : 0;
}

const char* request_target(const char* request, size_t* len) {
  const char* p = request;
  while (*p && is_space(*p)) p++;
  while (*p && !is_space(*p)) p++;
  while (*p && is_space(*p)) p++;
  const char* start = p;
  while (*p && !is_space(*p)) p++;
  *len = (size_t)(p - start);
  return start;
}

void answer_request(ShareSession* session, const char* request, size_t received, uint32_t peer, Answer* a) {
  a->kind = ANSWER_NONE;
  a->bytes = nullptr;
  a->length = 0;
  a->ends_session = a->body_unread = a->send_continue = false;
  a->page = nullptr;
  a->download = {nullptr, nullptr, -1, 0, 0, 0, 0, false};
  a->upload.part = nullptr;
  // A head that readers could read apart (a Host hidden from one of them) is believed by none.
  switch (check_request_head(request, received)) {
    case HEAD_TOO_LARGE: return send_bytes(a, HEADERS_TOO_LARGE_ANSWER, sizeof HEADERS_TOO_LARGE_ANSWER - 1);
    case HEAD_MALFORMED:
      a->body_unread = true;
      return send_bytes(a, MALFORMED_REQUEST_ANSWER, sizeof MALFORMED_REQUEST_ANSWER - 1);
    case HEAD_READABLE:
    case HEAD_INCOMPLETE: break;  // one cut short is answered as it stands, as ever
  }
  char method[METHOD_SIZE], path[PATH_SIZE];
  parse_request_line(request, method, path);
  const UiText* text = web_text(request);
  size_t target_len = 0;
  const char* target = request_target(request, &target_len);
  const char *key = nullptr, *rest = nullptr, *name = nullptr;
  size_t key_len = 0, rest_len = 0, name_len = 0;
  const bool keyed = split_keyed_target(target, target_len, &key, &key_len, &rest, &rest_len);
  int index = -1;
  Route route = keyed ? keyed_route(rest, rest_len, &name, &name_len) : route_path(path, &index);
  route = guard_route(request, route);
  // A key is checked (and a wrong one counted) only for a request that would otherwise be served.
  if (keyed && (route == ROUTE_INDEX || route == ROUTE_UPLOAD) &&
      check_receive_key(session, peer, key, key_len) != KEY_RIGHT)
    route = ROUTE_FORBIDDEN;
  switch (route) {
    case ROUTE_INDEX: return answer_index_page(a, session, text, keyed);
    case ROUTE_DOWNLOAD:
      if (index >= 0 && index < session->file_count)
        answer_download(a, session, index, request, strcmp(method, "HEAD") != 0);
      return;  // an index outside the list gets no answer
    case ROUTE_ARCHIVE: return answer_download(a, session, ARCHIVE_TRANSFER, request, strcmp(method, "HEAD") != 0);
    case ROUTE_SHUTDOWN: return answer_shutdown(a, text);
    case ROUTE_UPLOAD:
      // Without the key, nothing is taken: only a phone that scanned the code sends files.
      if (strcmp(method, "PUT") == 0 && keyed) return answer_upload(a, session, request, name, name_len);
      if (strcmp(method, "PUT") == 0) a->body_unread = true;
      // A page of another site would have to ask first (a CORS preflight): never granted.
      if (strcmp(method, "PUT") == 0 || strcmp(method, "OPTIONS") == 0)
        return send_bytes(a, FORBIDDEN_ANSWER, sizeof FORBIDDEN_ANSWER - 1);
      return;
    case ROUTE_MISDIRECTED: return send_bytes(a, MISDIRECTED_ANSWER, sizeof MISDIRECTED_ANSWER - 1);
    case ROUTE_FORBIDDEN:
      a->body_unread = strcmp(method, "PUT") == 0;
      return send_bytes(a, FORBIDDEN_ANSWER, sizeof FORBIDDEN_ANSWER - 1);
    case ROUTE_NONE: return;  // anything else gets no answer
  }
}

void answer_upload_end(Answer* a) {
  a->body_unread = a->upload.missing > 0;  // a write that failed leaves the rest of the body unread
  int status = a->upload.status;
  send_head(a, format_status_answer(a->head, sizeof a->head, status, status == 201 ? a->upload.stored_name : nullptr));
}

void answer_release(Answer* a, ShareSession* session) {
  download_close(&a->download, session, false);
  upload_abandon(&a->upload, session);
  free(a->page);
  a->page = nullptr;
  a->kind = ANSWER_NONE;
  a->bytes = nullptr;
  a->length = 0;
}
