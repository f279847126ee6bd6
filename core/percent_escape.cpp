/*
 * Recognises a '%' and two hex digits and joins the digits into one byte value: "%2F" gives 2 * 16
 * + 15 = 47.
 */
#include "core/percent_escape.h"

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

int percent_escape_at(const char* at, size_t available) {
  // The length is tested first, so at[1] and at[2] are read only when three bytes are there.
  if (available < 3 || at[0] != '%') return -1;
  const int high = hex_value(at[1]), low = hex_value(at[2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}
