#include "server/answers.h"

#include <stdio.h>

namespace {
const char SHUTDOWN_ANSWER[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n"
    "<html><body style='background:#0f0f10;color:#ff453a;text-align:center;padding-top:50px;"
    "font-family:sans-serif;'><h1>%s</h1></body></html>";
}  // namespace

size_t format_shutdown_answer(char* out, size_t cap, const UiText* text) {
  int len = snprintf(out, cap, SHUTDOWN_ANSWER, text->session_ended);
  if (len < 0) return 0;
  return (size_t)len < cap ? (size_t)len : cap - 1;
}
