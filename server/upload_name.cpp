#include "server/upload_name.h"

#include <stdio.h>
#include <string.h>

#include "core/percent_escape.h"
#include "platform/utf16.h"

const char UPLOAD_PART_SUFFIX[] = ".ferrylink-part";

namespace {
const size_t EXTENSION_LIMIT = 32;  // a longer "extension" is part of the name
const size_t DECODED_SIZE = 4096;   // one name, decoded; a longer one is cut (and cut again later)

// Windows takes these as devices whatever follows the first dot, and with blanks before it.
const char* const DEVICE_NAMES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
// The superscript digits that Windows also takes as COM and LPT port numbers.
const char* const SUPERSCRIPT_DIGITS[] = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

// Invisible characters that reorder or hide what a name shows: "photo<U+202E>gpj.exe" would
// show as "photoexe.jpg".
struct CodeRange {
  long first, last;
};
const CodeRange HIDDEN_FORMAT_CHARACTERS[] = {
    {0x061C, 0x061C}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x2069}, {0xFEFF, 0xFEFF},
};

char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; }

// Whether [s, s + n) is `word` (upper case) in any case.
bool equals_upper(const char* s, size_t n, const char* word) {
  if (strlen(word) != n) return false;
  for (size_t i = 0; i < n; i++)
    if (upper(s[i]) != word[i]) return false;
  return true;
}

// COM or LPT followed by one digit or one superscript digit.
bool is_port_device(const char* s, size_t n) {
  if (n < 4 || !(equals_upper(s, 3, "COM") || equals_upper(s, 3, "LPT"))) return false;
  if (n == 4) return s[3] >= '0' && s[3] <= '9';
  for (const char* digit : SUPERSCRIPT_DIGITS)
    if (n == 3 + strlen(digit) && memcmp(s + 3, digit, strlen(digit)) == 0) return true;
  return false;
}

// A received file named like a part file would be taken for one that a crashed run left behind,
// and deleted the next time receiving is switched on. Windows compares names in any case.
void unlike_part_file(char* name, size_t len) {
  const size_t suffix_len = strlen(UPLOAD_PART_SUFFIX);
  if (len < suffix_len) return;
  char* tail = name + len - suffix_len;
  for (size_t i = 0; i < suffix_len; i++)
    if (upper(tail[i]) != upper(UPLOAD_PART_SUFFIX[i])) return;
  tail[0] = '_';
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

// Percent-decodes into `decoded` (DECODED_SIZE bytes) only what follows the last separator.
// false for a "%" without two hex digits.
bool decode_last_component(const char* encoded, size_t len, char* decoded, size_t* n) {
  *n = 0;
  for (size_t i = 0; i < len; i++) {
    char c = encoded[i];
    if (c == '%') {
      const int escaped = percent_escape_at(encoded + i, len - i);
      if (escaped < 0) return false;
      c = (char)escaped;
      i += 2;
    }
    if (c == '/' || c == '\\') {
      *n = 0;  // a separator: what came before is a folder, never part of the name
      continue;
    }
    if (*n < DECODED_SIZE - 1) decoded[(*n)++] = c;
  }
  decoded[*n] = '\0';
  return true;
}

// Keeps the characters a Windows name may show: control and hidden format characters go, the
// characters Windows refuses become "_". false when the bytes are not UTF-8.
bool clean_characters(const char* decoded, size_t n, char* clean, size_t* m) {
  *m = 0;
  for (size_t i = 0; i < n;) {
    size_t used = 0;
    long c = utf8_next(decoded + i, n - i, &used);
    if (c < 0) return false;
    bool shown = c >= 32 && c != 127 && !is_hidden_format_character(c);
    if (shown && c < 128 && strchr("<>:\"|?*", (int)c)) {
      clean[(*m)++] = '_';
    } else if (shown) {
      memcpy(clean + *m, decoded + i, used);
      *m += used;
    }
    i += used;
  }
  clean[*m] = '\0';
  return true;
}
}  // namespace

bool is_hidden_format_character(long code_point) {
  for (const CodeRange& r : HIDDEN_FORMAT_CHARACTERS)
    if (code_point >= r.first && code_point <= r.last) return true;
  return false;
}

bool is_device_name(const char* name) {
  size_t stem = strcspn(name, ".");
  while (stem > 0 && name[stem - 1] == ' ') stem--;
  for (const char* device : DEVICE_NAMES)
    if (equals_upper(name, stem, device)) return true;
  return is_port_device(name, stem);
}

bool upload_name_from_path(const char* encoded, size_t len, char* out) {
  // Decoded bytes never outnumber the encoded ones; only the last component is kept, and it is
  // cut to the limit only at the end, so a bounded work buffer suffices.
  char decoded[DECODED_SIZE];
  size_t n = 0;
  out[0] = '\0';
  if (!decode_last_component(encoded, len, decoded, &n)) return false;
  // Checked on the kept component only: the bytes before the last separator are dropped anyway.
  char clean[DECODED_SIZE];
  size_t m = 0;
  if (!clean_characters(decoded, n, clean, &m)) return false;
  trim_dots_and_spaces(clean, &m);
  cut_keeping_extension(clean, &m, UPLOAD_NAME_LIMIT - 1);  // room for a leading "_"
  trim_dots_and_spaces(clean, &m);
  if (m == 0) {
    memcpy(out, "file", 5);
    return true;
  }
  unlike_part_file(clean, m);
  size_t at = 0;
  if (is_device_name(clean)) out[at++] = '_';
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
