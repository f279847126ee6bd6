#include "server/request.h"

#include <string.h>

#include "core/texts.h"
#include "server/answers.h"
#include "server/connection.h"
#include "server/download.h"
#include "server/index_page.h"
#include "server/request_guard.h"
#include "server/upload.h"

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

// atoi's reading (sign, then digits) with out-of-range values reported as -1.
int read_index(const char* p) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) return -1;
  }
  return negative && value != 0 ? -1 : (int)value;
}

void answer_index_page(Connection* c, ShareSession* session, const UiText* text, int64_t now) {
  size_t len = 0;
  c->page = build_index_answer(session, text, &len);
  if (c->page)
    connection_answer(c, c->page, len, now);
  else
    connection_finish(c, session, now);
}

// The name is taken from the request's own text: the path field is cut at 255 bytes, and a
// percent-encoded name may be longer.
void answer_upload(Connection* c, ShareSession* session, int64_t now) {
  size_t len = 0;
  const char* target = request_target(c->request, &len);
  const char* name = target + 4;  // after "/up/"
  size_t name_len = strcspn(name, "?# \t\r\n");
  if (name_len > len - 4) name_len = len - 4;
  begin_upload(c, session, name, name_len, now);
}

void answer_shutdown(Connection* c, const UiText* text, int64_t now) {
  static_assert(SHUTDOWN_ANSWER_SIZE <= DOWNLOAD_CHUNK_SIZE, "the answer goes out from the chunk");
  size_t len = format_shutdown_answer(c->chunk, SHUTDOWN_ANSWER_SIZE, text);
  c->ends_session = true;
  connection_answer(c, c->chunk, len, now);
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
  if (strncmp(path, "/dl/", 4) == 0) {
    *index = read_index(path + 4);
    return ROUTE_DOWNLOAD;
  }
  return ROUTE_NONE;
}

bool request_complete(const char* request) { return request_head_length(request) > 0; }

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

void answer_request(Connection* c, ShareSession* session, int64_t now) {
  char method[METHOD_SIZE], path[PATH_SIZE];
  parse_request_line(c->request, method, path);
  const UiText* text = web_text(c->request);
  int index = -1;
  switch (guard_route(c->request, route_path(path, &index))) {
    case ROUTE_INDEX: answer_index_page(c, session, text, now); return;
    case ROUTE_DOWNLOAD:
      if (index >= 0 && index < session->file_count) {
        begin_download(c, session, index, now);
        return;
      }
      break;
    case ROUTE_SHUTDOWN: answer_shutdown(c, text, now); return;
    case ROUTE_UPLOAD:
      if (strcmp(method, "PUT") == 0) return answer_upload(c, session, now);
      // A page of another site would have to ask first (a CORS preflight): never granted.
      if (strcmp(method, "OPTIONS") == 0)
        return connection_answer(c, FORBIDDEN_ANSWER, sizeof FORBIDDEN_ANSWER - 1, now);
      break;
    case ROUTE_MISDIRECTED: return connection_answer(c, MISDIRECTED_ANSWER, sizeof MISDIRECTED_ANSWER - 1, now);
    case ROUTE_FORBIDDEN: return connection_answer(c, FORBIDDEN_ANSWER, sizeof FORBIDDEN_ANSWER - 1, now);
    case ROUTE_NONE: break;
  }
  connection_finish(c, session, now);  // anything else gets no answer
}
