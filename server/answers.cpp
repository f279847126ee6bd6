/*
 * Builds the HTTP answers that carry variable parts, by filling fixed templates with snprintf into
 * the caller's buffer. Each formatter compares the length snprintf wanted with the capacity and
 * turns a cut answer into -1, so a caller never sends a partial one. Bodies whose length is
 * announced are built or measured before the header that states it. No state is kept between
 * calls.
 */
#include "server/answers.h"

#include <stdio.h>
#include <string.h>

#include "server/page_colors.h"

namespace {
// clang-format off
const char SHUTDOWN_ANSWER[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n"
    "<html><body style='background:" PAGE_BACKGROUND ";color:" PAGE_FAILURE ";text-align:center;padding-top:50px;"
    "font-family:sans-serif;'><h1>%s</h1></body></html>";
const char OLD_PAGE_HEAD[] =
    "HTTP/1.1 410 Gone\r\nContent-Type: text/html; charset=UTF-8\r\nCache-Control: no-store\r\n"
    "Content-Length: %d\r\nConnection: close\r\n\r\n";
// Formatted twice by format_old_page_answer, to measure and to write; a new placeholder needs its
// argument in both calls.
const char OLD_PAGE_BODY[] =
    "<html lang='%s'><head><meta name='viewport' content='width=device-width,initial-scale=1'></head>"
    "<body style='background:" PAGE_BACKGROUND ";color:" PAGE_TEXT ";text-align:center;padding-top:50px;"
    "font-family:sans-serif;'><h1>%s</h1></body></html>";
// clang-format on

struct StatusText {
  // A null body marks the row whose body format_status_answer builds itself, as JSON.
  int status;
  const char* line;  // the status line's reason
  const char* body;  // what a person reading the answer learns
};

// One row for each StatusAnswer, in its order.
const StatusText STATUS_TEXTS[] = {
    {201, "Created", nullptr},
    {400, "Bad Request", "The file name cannot be used."},
    {400, "Bad Request", "The file length is not valid."},
    {411, "Length Required", "A Content-Length is required."},
    {413, "Content Too Large", "Not enough free space on the computer."},
    {500, "Internal Server Error", "The file could not be stored."},
    {507, "Insufficient Storage", "The computer's disk is full."},
    {400, "Bad Request", "The text is empty or not UTF-8."},
    {413, "Content Too Large", "A text holds at most 65536 bytes."},
};
// Catches a missing or extra row but not two swapped ones: the enum value is used directly as the
// index.
static_assert(sizeof STATUS_TEXTS / sizeof *STATUS_TEXTS == STATUS_ANSWER_COUNT, "a row for every answer");

const int ALLOW_SIZE = 64;  // every method's name, comma-separated

// `text` as the inside of a JSON string: quote, backslash and control characters escaped.
// Its length, or -1 when it does not fit.
int json_escape(char* out, size_t cap, const char* text) {
  size_t n = 0;
  // Read as unsigned so that UTF-8 bytes of 128 and up do not turn negative and fall under the
  // control-character test; they pass through unchanged.
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
    char piece[8];
    int len = *p == '"' || *p == '\\' ? snprintf(piece, sizeof piece, "\\%c", *p)
              : *p < 32               ? snprintf(piece, sizeof piece, "\\u%04x", *p)
                                      : snprintf(piece, sizeof piece, "%c", *p);
    // The extra 1 keeps room for the final NUL. With 512 bytes, 85 control characters fit, at six
    // bytes each (510), and an 86th returns -1.
    if (n + (size_t)len + 1 > cap) return -1;
    memcpy(out + n, piece, (size_t)len);
    n += (size_t)len;
  }
  out[n] = '\0';
  return (int)n;
}
}  // namespace

int format_status_answer(char* out, size_t cap, StatusAnswer answer, const char* name) {
  if (answer < 0 || answer >= STATUS_ANSWER_COUNT) return -1;
  const StatusText& row = STATUS_TEXTS[answer];
  // Large enough for the longest JSON: 511 escaped bytes plus 12 of wrapping.
  char body[640];
  const char* type = "text/plain; charset=UTF-8";
  if (answer == STATUS_CREATED) {
    char escaped[512];
    if (json_escape(escaped, sizeof escaped, name ? name : "") < 0) return -1;
    snprintf(body, sizeof body, "{\"name\": \"%s\"}", escaped);
    type = "application/json";
  } else {
    snprintf(body, sizeof body, "%s", row.body);
  }
  // strlen counts bytes, not characters, which is what Content-Length requires.
  int len =
      snprintf(out, cap, "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %llu\r\nConnection: close\r\n\r\n%s",
               row.status, row.line, type, (unsigned long long)strlen(body), body);
  return len > 0 && (size_t)len < cap ? len : -1;
}

// The template has no Content-Length, so the closing of the connection marks the end of the page.
int format_shutdown_answer(char* out, size_t cap, const UiText* text) {
  int len = snprintf(out, cap, SHUTDOWN_ANSWER, text->session_ended);
  return len > 0 && (size_t)len < cap ? len : -1;
}

int format_old_page_answer(char* out, size_t cap, const UiText* text) {
  // With a null buffer and size 0 snprintf writes nothing and returns the body's length.
  const int body = snprintf(nullptr, 0, OLD_PAGE_BODY, text->page_language, text->page_old_session);
  const int head = snprintf(out, cap, OLD_PAGE_HEAD, body);
  // Must come before the next call: with head past cap, cap - head would wrap to a huge size.
  if (head < 0 || (size_t)head >= cap) return -1;
  const int len =
      head + snprintf(out + head, cap - (size_t)head, OLD_PAGE_BODY, text->page_language, text->page_old_session);
  return len > head && (size_t)len < cap ? len : -1;
}

int format_method_not_allowed(char* out, size_t cap, unsigned methods) {
  const char BODY[] = "Method not allowed";
  char allow[ALLOW_SIZE] = "";
  size_t used = 0;
  for (int m = METHOD_GET; m < METHOD_OTHER; m++) {
    // Names are joined in enum order, with a comma before all but the first. An empty mask leaves
    // the Allow value empty.
    if (!(methods & method_bit((Method)m))) continue;
    int n = snprintf(allow + used, sizeof allow - used, "%s%s", used > 0 ? ", " : "", method_name((Method)m));
    if (n < 0 || (size_t)n >= sizeof allow - used) return -1;
    used += (size_t)n;
  }
  int len = snprintf(out, cap,
                     "HTTP/1.1 405 Method Not Allowed\r\nAllow: %s\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                     "Content-Length: %u\r\nConnection: close\r\n\r\n%s",
                     allow, (unsigned)(sizeof BODY - 1), BODY);
  return len > 0 && (size_t)len < cap ? len : -1;
}
