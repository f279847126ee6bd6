/*
 * Builds each HTML page in a buffer on the stack first, because the header ahead of it must state
 * the body's length, then prints both into the caller's buffer. Words from the texts are
 * HTML-escaped, while markup and the language code go in raw. The redirect has no body and is
 * printed directly. A formatter whose answer does not fit returns -1, so its caller must not send
 * the buffer then. The PIN that the form sends back is read from the query by pin_of_target.
 */
#include "server/pin_page.h"

#include <stdio.h>
#include <string.h>

#include "core/text_out.h"
#include "server/page_colors.h"

namespace {
// The 256 bytes added below stand for the status line and headers: 3072 + 256 = 3328 of the
// answer's 4096.
const size_t PIN_BODY_SIZE = 3072;
static_assert(PIN_BODY_SIZE + 256 <= (size_t)PIN_ANSWER_SIZE, "the header and the body fit the answer");

// clang-format off
const char PIN_STYLE[] =
    "<style>body{background:" PAGE_BACKGROUND ";color:" PAGE_TEXT ";font-family:sans-serif;text-align:center;"
    "padding:40px 16px}"
    "form{display:flex;flex-direction:column;gap:12px;max-width:320px;margin:24px auto}"
    "input{min-height:48px;padding:8px;border:1px solid " PAGE_CONTROL ";border-radius:12px;background:"
    PAGE_SECTION ";color:" PAGE_TEXT ";font-size:1.6rem;letter-spacing:.3em;text-align:center}"
    "button{min-height:48px;border:0;border-radius:12px;background:" PAGE_ACCENT_FILL ";color:" PAGE_TEXT
    ";font:inherit;font-weight:600}"
    ".pin-note{color:" PAGE_FAILURE "}</style>";
// clang-format on

// The page, after its status line and headers: the caller's body is counted first.
int format_page_answer(char* out, size_t cap, const char* status, const char* extra_headers, const char* body,
                       size_t body_len) {
  // The body is printed as a string, so it must end in a NUL and body_len must be its exact
  // length, or Content-Length would be wrong. Extra headers must be empty or whole lines ending in
  // \r\n.
  int len = snprintf(out, cap,
                     "HTTP/1.1 %s\r\nContent-Type: text/html; charset=UTF-8\r\nCache-Control: no-store\r\n"
                     "Referrer-Policy: no-referrer\r\n%sContent-Length: %u\r\nConnection: close\r\n\r\n%s",
                     status, extra_headers, (unsigned)body_len, body);
  // snprintf returns the length it wanted to write, so cap or more means the answer was cut.
  return len > 0 && (size_t)len < cap ? len : -1;
}

// Leaves the head element open, so that a caller can add its own tags and the style before closing
// it.
void out_page_start(TextOut* out, const UiText* text) {
  out_text(out, "<!DOCTYPE html><html lang='");
  out_text(out, text->page_language);
  out_text(out, "'><head><meta charset='utf-8'><meta name='viewport' content='width=device-width,initial-scale=1'>");
}

// With a null cls this is a plain paragraph; with one it is also an alert, which screen readers
// announce.
void out_paragraph(TextOut* out, const char* cls, const char* words) {
  out_text(out, "<p");
  if (cls) {
    out_text(out, " class='");
    out_text(out, cls);
    out_text(out, "' role='alert'");
  }
  out_text(out, ">");
  out_html(out, words, strlen(words));
  out_text(out, "</p>");
}
}  // namespace

int format_pin_page(char* out, size_t cap, const UiText* text, PinNote note) {
  char body[PIN_BODY_SIZE];
  TextOut page = text_out(body, sizeof body);
  out_page_start(&page, text);
  out_text(&page, PIN_STYLE);
  out_text(&page, "</head><body><h1>");
  out_html(&page, text->pin_title, strlen(text->pin_title));
  out_text(&page, "</h1>");
  out_paragraph(&page, nullptr, text->pin_ask);
  if (note == PIN_NOTE_WRONG) out_paragraph(&page, "pin-note", text->pin_wrong);
  if (note == PIN_NOTE_CHANGED) out_paragraph(&page, "pin-note", text->pin_changed);
  // The pattern and maxlength bind only the browser's form: a request can still bring a PIN of
  // another length or with other characters.
  out_text(&page,
           "<form method='get' action='/pin'><input id='pin' name='pin' inputmode='numeric' "
           "autocomplete='one-time-code' pattern='[0-9]*' maxlength='");
  out_number(&page, PIN_LENGTH);
  out_text(&page, "' required aria-label='");
  out_html(&page, text->pin_label, strlen(text->pin_label));
  out_text(&page, "' placeholder='");
  out_html(&page, text->pin_label, strlen(text->pin_label));
  out_text(&page, "' autofocus><button type='submit'>");
  out_html(&page, text->pin_open, strlen(text->pin_open));
  out_text(&page, "</button></form></body></html>");
  if (page.cut) return -1;
  return format_page_answer(out, cap, "403 Forbidden", "", body, page.len);
}

int format_pin_redirect(char* out, size_t cap, const char* key) {
  // The key goes into the address unescaped, so it may hold only characters that fit in a path.
  int len = snprintf(out, cap,
                     "HTTP/1.1 303 See Other\r\nLocation: /r/%s/\r\nCache-Control: no-store\r\n"
                     "Referrer-Policy: no-referrer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                     key);
  return len > 0 && (size_t)len < cap ? len : -1;
}

int format_slowed_page(char* out, size_t cap, const UiText* text) {
  char body[PIN_BODY_SIZE];
  TextOut page = text_out(body, sizeof body);
  out_page_start(&page, text);
  // The refresh names no address, so the browser loads the same one again, with the PIN still in
  // its query.
  out_text(&page, "<meta http-equiv='refresh' content='2'>");
  out_text(&page, PIN_STYLE);
  out_text(&page, "</head><body>");
  out_paragraph(&page, "pin-note", text->pin_wait);
  out_text(&page, "</body></html>");
  if (page.cut) return -1;
  return format_page_answer(out, cap, "429 Too Many Requests", "Retry-After: 1\r\n", body, page.len);
}

PinSpan pin_of_target(const char* target, size_t len) {
  const char* query = (const char*)memchr(target, '?', len);
  if (!query) return {nullptr, 0};
  const char* end = target + len;
  for (const char* p = query + 1; p < end;) {
    const char* next = (const char*)memchr(p, '&', (size_t)(end - p));
    if (!next) next = end;
    // "pin=" alone gives length 0 with a non-null pointer, and "mypin=1" does not match, as the
    // comparison starts at the parameter's first character.
    if (next - p >= 4 && memcmp(p, "pin=", 4) == 0) return {p + 4, (size_t)(next - p - 4)};
    p = next + 1;
  }
  return {nullptr, 0};
}
