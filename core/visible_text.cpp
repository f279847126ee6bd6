/*
 * Copies UTF-8 text into a caller's buffer and spells out what a reader could not see. It decodes
 * one code point at a time, looks each up in a fixed table of ranges, and appends the original
 * bytes, a written mark or U+FFFD.
 */
#include "core/visible_text.h"

#include <stdio.h>
#include <string.h>

#include "platform/utf16.h"

namespace {
struct CodeRange {
  long first, last;
};
// Unicode 15.1's general categories Cc, Zl, Zp and Cf.
const CodeRange INVISIBLE[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};
const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD
const size_t MARK_SIZE = 12;                // "<U+E007F>" and its NUL, with room to spare
}  // namespace

bool is_invisible_character(long code_point) {
  for (const CodeRange& range : INVISIBLE)
    if (code_point >= range.first && code_point <= range.last) return true;
  return false;
}

long mark_invisible_characters(const char* text, size_t len, char* out, size_t cap) {
  size_t at = 0;
  for (size_t i = 0; i < len;) {
    size_t used = 0;
    const long c = utf8_next(text + i, len - i, &used);
    if (used == 0) used = 1;  // never stand still, whatever the reader says
    char mark[MARK_SIZE];
    const char* piece = text + i;
    size_t piece_len = used;
    if (c < 0) {
      piece = REPLACEMENT;
      // sizeof counts the NUL, so 4 - 1 leaves the three bytes of U+FFFD.
      piece_len = sizeof REPLACEMENT - 1;
    } else if (is_invisible_character(c)) {
      piece = mark;
      piece_len = (size_t)snprintf(mark, sizeof mark, "<U+%04lX>", c);
    }
    // The extra byte is for the NUL: with cap 9 a single "<U+001F>" (8 bytes) fits, and any piece
    // after it does not.
    if (at + piece_len + 1 > cap) {
      if (cap > 0) out[0] = '\0';
      return -1;
    }
    memcpy(out + at, piece, piece_len);
    at += piece_len;
    i += used;
  }
  // Reached with cap 0 only for empty text, as the check in the loop refuses any piece there.
  if (cap == 0) return -1;
  out[at] = '\0';
  return (long)at;
}
