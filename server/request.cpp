#include "server/request.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "app/texts.h"
#include "server/answers.h"
#include "server/download.h"
#include "server/index_page.h"
#include "server/request_guard.h"

namespace {
const int SHUTDOWN_PAUSE_MS = 100;
const int ACCEPT_RETRY_MS = 10;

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

// Reads until the headers are complete, the buffer is full, or the time limit passes: a request
// line split across TCP segments must not be routed on its first piece.
int read_request(NetSocket client, char* request) {
  int total = 0;
  int64_t deadline = monotonic_ms() + RECEIVE_LIMIT_MS;
  while (total < REQUEST_SIZE - 1) {
    int got = net_recv(client, request + total, REQUEST_SIZE - 1 - total);
    if (got <= 0) break;
    total += got;
    request[total] = '\0';
    if (request_complete(request) || monotonic_ms() >= deadline) break;
  }
  return total;
}

void send_shutdown_answer(NetSocket client, const UiText* text) {
  char answer[SHUTDOWN_ANSWER_SIZE];
  net_send_all(client, answer, format_shutdown_answer(answer, sizeof answer, text));
}
}  // namespace

void parse_request_line(const char* request, char method[METHOD_SIZE], char path[PATH_SIZE]) {
  const char* p = take_token(request, method, METHOD_SIZE);
  take_token(p, path, PATH_SIZE);
}

Route route_path(const char* path, int* index) {
  if (strcmp(path, "/") == 0) return ROUTE_INDEX;
  if (strcmp(path, "/shutdown") == 0) return ROUTE_SHUTDOWN;
  if (strncmp(path, "/dl/", 4) == 0) {
    *index = read_index(path + 4);
    return ROUTE_DOWNLOAD;
  }
  return ROUTE_NONE;
}

bool request_complete(const char* request) { return strstr(request, "\r\n\r\n") || strstr(request, "\n\n"); }

void serve_connection(ShareSession* session, NetSocket client) {
  net_set_timeouts(client, RECEIVE_LIMIT_MS, SEND_LIMIT_MS);
  char request[REQUEST_SIZE];
  memset(request, 0, sizeof request);
  int received = read_request(client, request);
  if (received > 0) {
    char method[METHOD_SIZE], path[PATH_SIZE];
    parse_request_line(request, method, path);
    const UiText* text = web_text(request);
    int index = -1;
    switch (guard_route(request, route_path(path, &index))) {
      case ROUTE_INDEX: send_index_page(client, session, text); break;
      case ROUTE_DOWNLOAD:
        if (index >= 0 && index < session->file_count) send_file(client, session->files[index], request);
        break;
      case ROUTE_SHUTDOWN:
        send_shutdown_answer(client, text);
        sleep_ms(SHUTDOWN_PAUSE_MS);
        session->running.store(0);
        break;
      case ROUTE_MISDIRECTED: net_send_all(client, MISDIRECTED_ANSWER, sizeof MISDIRECTED_ANSWER - 1); break;
      case ROUTE_FORBIDDEN: net_send_all(client, FORBIDDEN_ANSWER, sizeof FORBIDDEN_ANSWER - 1); break;
      case ROUTE_NONE: break;
    }
  }
  // A request that arrived whole leaves nothing in flight; one cut short may still be arriving.
  net_close_graceful(client, received > 0 && request_complete(request) ? 0 : CLOSE_LINGER_MS);
}

unsigned server_loop(ShareSession* session) {
  // The listener does not change while this thread lives; stop_server only closes it.
  NetSocket listener = session->listen_socket;
  while (session->running.load() != 0) {
    NetSocket client = net_accept(listener);
    if (client == NET_INVALID_SOCKET) {
      if (session->running.load() != 0) sleep_ms(ACCEPT_RETRY_MS);
      continue;
    }
    serve_connection(session, client);
  }
  return 0;
}
