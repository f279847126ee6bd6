/*
 * Appends text, numbers, HTML and simple formats to a caller's buffer. The writers all end in
 * out_span, the one place that copies text and moves `len`, so the bounds, the closing NUL and the
 * cut are decided there. Once `cut` is set, later calls add nothing, so a caller can chain many
 * writes and look at the flag once at the end. A TextOut must come from text_out, which sets the
 * empty state the others build on.
 */
#include "core/text_out.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/utf16.h"

namespace {

struct Entity {
  char c;
  const char* text;
};
constexpr Entity ENTITIES[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};

// Runs at compile time for the assertion below, so adding a longer entity to the table stops the
// build until the header's constant follows. It starts at 1 because a byte without an entity still
// takes one.
constexpr size_t longest_entity() {
  size_t longest = 1;
  for (const Entity& e : ENTITIES) {
    size_t n = 0;
    while (e.text[n]) n++;
    if (n > longest) longest = n;
  }
  return longest;
}
static_assert(longest_entity() == HTML_ESCAPE_LONGEST, "HTML_ESCAPE_LONGEST is the longest entity");

const char* html_entity(char c) {
  for (const Entity& e : ENTITIES)
    if (e.c == c) return e.text;
  return nullptr;
}

// The digits of the most negative long long and its sign.
const size_t NUMBER_SIZE = 20;

// One byte is kept back for the NUL: cap 10 with len 4 leaves 5. A cap of 0 is answered apart,
// since 0 - 1 would wrap to a huge size.
size_t room(const TextOut* out) { return out->cap > 0 ? out->cap - 1 - out->len : 0; }

}  // namespace

TextOut text_out(char* buf, size_t cap) {
  if (cap > 0) buf[0] = '\0';
  return TextOut{buf, cap, 0, false};
}

void out_span(TextOut* out, const char* text, size_t len) {
  if (out->cut || len == 0) return;
  if (len > room(out)) {
    // Cutting at a whole character can leave less than the room there is, even nothing.
    len = utf8_whole_prefix(text, len, room(out));
    out->cut = true;
  }
  // With no room left nothing may be touched: for a cap of 0 even the NUL below would land outside
  // the buffer.
  if (len == 0) return;
  memcpy(out->buf + out->len, text, len);
  out->len += len;
  out->buf[out->len] = '\0';
}

void out_text(TextOut* out, const char* text) { out_span(out, text, strlen(text)); }

void out_number(TextOut* out, long long n) {
  char digits[NUMBER_SIZE];
  size_t at = sizeof digits;
  // Counted as a negative, which holds the most negative value too.
  long long rest = n < 0 ? n : -n;
  // The digits are filled in from the end. For 42, `rest` is -42; its remainder is -2, and '0' -
  // (-2) gives '2', then '4' goes before it. The body runs once even for 0, which gives "0".
  do {
    digits[--at] = (char)('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (n < 0) digits[--at] = '-';
  out_span(out, digits + at, sizeof digits - at);
}

void out_html(TextOut* out, const char* text, size_t len) {
  size_t plain = 0;  // where the run of bytes that need no escape starts
  for (size_t i = 0; i < len; i++) {
    const char* entity = html_entity(text[i]);
    if (!entity) continue;
    out_span(out, text + plain, i - plain);
    const size_t entity_len = strlen(entity);
    // Marks the cut before out_span can shorten the entity: with 3 bytes of room, "&amp;" would
    // otherwise end as "&am".
    if (!out->cut && entity_len > room(out)) out->cut = true;
    out_span(out, entity, entity_len);
    plain = i + 1;
  }
  out_span(out, text + plain, len - plain);
}

void out_format(TextOut* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* plain = format;
  const char* p = format;
  for (; *p; p++) {
    // A '%' before anything else stays in the plain run and is copied with it. At the end of the
    // format p[1] is the closing NUL, so a lone last '%' is plain text too.
    if (p[0] != '%' || (p[1] != 's' && p[1] != 'd' && p[1] != '%')) continue;
    out_span(out, plain, (size_t)(p - plain));
    // The argument is fetched even after a cut, which keeps later placeholders matched to their
    // own arguments. The caller must pass them in the format's order and with these exact types.
    if (p[1] == 's') out_text(out, va_arg(args, const char*));
    if (p[1] == 'd') out_number(out, va_arg(args, int));
    if (p[1] == '%') out_span(out, "%", 1);
    // Steps over the letter after '%' and starts the next plain run behind it. "%d %%" with 40
    // writes "40", then " ", then "%".
    plain = ++p + 1;
  }
  out_span(out, plain, (size_t)(p - plain));
  va_end(args);
}

// Must count with the same table out_html writes from: "a<b" takes 1 + 4 + 1 = 6 bytes.
size_t html_escaped_length(const char* text, size_t len) {
  size_t escaped = 0;
  for (size_t i = 0; i < len; i++) {
    const char* entity = html_entity(text[i]);
    escaped += entity ? strlen(entity) : 1;
  }
  return escaped;
}

void out_data_attribute(TextOut* out, const char* name, const char* value) {
  out_text(out, " data-");
  out_text(out, name);
  out_text(out, "=\"");
  out_html(out, value, strlen(value));
  out_text(out, "\"");
}

void out_number_attribute(TextOut* out, const char* name, long long value) {
  // Room for 19 digits, a sign and the NUL, 21 bytes at most.
  char number[24];
  snprintf(number, sizeof number, "%lld", value);
  out_data_attribute(out, name, number);
}
