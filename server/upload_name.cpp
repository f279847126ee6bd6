#include "server/upload_name.h"

#include <stdio.h>
#include <string.h>

#include "platform/utf16.h"

namespace {
const size_t EXTENSION_LIMIT = 32;  // a longer "extension" is part of the name

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the UTF-8 character at p (at most `left` bytes), or 0 when it is not one.
size_t utf8_char_length(const unsigned char* p, size_t left) {
  size_t n = *p < 0x80 ? 1 : (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : (*p >> 3) == 30 ? 4 : 0;
  if (n == 0 || n > left) return 0;
  for (size_t i = 1; i < n; i++)
    if ((p[i] & 0xC0) != 0x80) return 0;
  if (n == 2 && *p < 0xC2) return 0;  // overlong
  return n;
}

bool is_reserved(const char* name) {
  static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL"};
  size_t stem = strcspn(name, ".");
  char upper[5] = {0};
  if (stem < 3 || stem > 4) return false;
  for (size_t i = 0; i < stem; i++) upper[i] = name[i] >= 'a' && name[i] <= 'z' ? (char)(name[i] - 32) : name[i];
  if (stem == 3) {
    for (const char* device : DEVICES)
      if (strcmp(upper, device) == 0) return true;
    return false;
  }
  return (strncmp(upper, "COM", 3) == 0 || strncmp(upper, "LPT", 3) == 0) && upper[3] >= '1' && upper[3] <= '9';
}

void trim_dots_and_spaces(char* name, size_t* len) {
  while (*len > 0 && (name[*len - 1] == '.' || name[*len - 1] == ' ')) name[--*len] = '\0';
}

// Where the extension starts (its dot), or len when there is none worth keeping.
size_t extension_start(const char* name, size_t len) {
  const char* dot = strrchr(name, '.');
  if (!dot || dot == name || (size_t)(name + len - dot) > EXTENSION_LIMIT) return len;
  return (size_t)(dot - name);
}

// Cuts the stem (before `ext`) so that stem + the rest fits `limit` bytes, at a whole character.
void cut_keeping_extension(char* name, size_t* len, size_t limit) {
  if (*len <= limit) return;
  size_t ext = extension_start(name, *len);
  size_t ext_len = *len - ext;
  size_t stem = utf8_whole_prefix(name, ext, limit - ext_len);
  memmove(name + stem, name + ext, ext_len + 1);
  *len = stem + ext_len;
}
}  // namespace

bool upload_name_from_path(const char* encoded, size_t len, char* out) {
  // Decoded bytes never outnumber the encoded ones; only the last component is kept, and it is
  // cut to the limit only at the end, so a bounded work buffer suffices.
  char decoded[4096];
  size_t n = 0;
  out[0] = '\0';
  for (size_t i = 0; i < len; i++) {
    char c = encoded[i];
    if (c == '%') {
      if (i + 2 >= len) return false;
      int hi = hex_value(encoded[i + 1]), lo = hex_value(encoded[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = (char)(hi * 16 + lo);
      i += 2;
    }
    if (c == '/' || c == '\\') {
      n = 0;  // a separator: what came before is a folder, never part of the name
      continue;
    }
    if (n < sizeof decoded - 1) decoded[n++] = c;
  }
  decoded[n] = '\0';
  // Checked on the kept component only: the bytes before the last separator are dropped anyway.
  char clean[sizeof decoded];
  size_t m = 0;
  for (size_t i = 0; i < n;) {
    size_t char_len = utf8_char_length((const unsigned char*)decoded + i, n - i);
    if (char_len == 0) return false;
    unsigned char c = (unsigned char)decoded[i];
    if (char_len == 1 && (c < 32 || c == 127)) {
      i++;
      continue;
    }
    if (char_len == 1 && strchr("<>:\"|?*", c)) {
      clean[m++] = '_';
      i++;
      continue;
    }
    memcpy(clean + m, decoded + i, char_len);
    m += char_len;
    i += char_len;
  }
  clean[m] = '\0';
  trim_dots_and_spaces(clean, &m);
  cut_keeping_extension(clean, &m, UPLOAD_NAME_LIMIT - 1);  // room for a leading "_"
  trim_dots_and_spaces(clean, &m);
  if (m == 0) {
    memcpy(out, "file", 5);
    return true;
  }
  size_t at = 0;
  if (is_reserved(clean)) out[at++] = '_';
  memcpy(out + at, clean, m + 1);
  return true;
}

bool numbered_name(const char* name, int n, char* out, size_t cap) {
  size_t len = strlen(name);
  if (n <= 1) {
    if (len + 1 > cap) return false;
    memcpy(out, name, len + 1);
    return true;
  }
  char number[16];
  int number_len = snprintf(number, sizeof number, " (%d)", n);
  size_t ext = extension_start(name, len);
  size_t ext_len = len - ext;
  if ((size_t)number_len + ext_len + 1 > cap) return false;
  size_t stem = ext;
  if (stem + number_len + ext_len + 1 > cap) {
    stem = utf8_whole_prefix(name, ext, cap - 1 - number_len - ext_len);
  }
  memcpy(out, name, stem);
  memcpy(out + stem, number, (size_t)number_len);
  memcpy(out + stem + number_len, name + ext, ext_len + 1);
  return true;
}
