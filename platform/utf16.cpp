/*
 * Converts between UTF-8 and 16-bit units, turning malformed input into U+FFFD and raising a flag
 * when it does. Two templates do the work: decode_utf8 walks the bytes through decode_one, and
 * encode_utf8 joins surrogate pairs and splits the result into bytes. Both count in the same way
 * with a null output, so a first pass sizes the buffer that a second pass fills. The callers
 * differ in what they make of the flag: the length functions turn it into -1, the span writers
 * drop it.
 */
#include "platform/utf16.h"

#include <stdlib.h>
#include <string.h>

namespace {

const unsigned long REPLACEMENT = 0xFFFD;

bool is_high_surrogate(unsigned long u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(unsigned long u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point at the start of `s` (n > 0 bytes), with *used set to its bytes; or -1 with *used
// set to the bytes of the maximal malformed part there, which is at least one. The ranges of the
// second byte rule out overlong forms, surrogates and code points past U+10FFFF.
long decode_one(const unsigned char* s, size_t n, size_t* used) {
  const unsigned char lead = s[0];
  *used = 1;
  if (lead < 0x80) return lead;
  size_t follow;
  unsigned long c;
  unsigned char low = 0x80, high = 0xBF;
  // C0 and C1 could only start overlong forms, so they end in the last branch with stray
  // continuation bytes and F5 to FF, each a malformed part of one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (size_t i = 1; i <= follow; i++) {
    // On failure *used still counts only the bytes accepted so far, so a caller resumes at the
    // offending byte: E2 82 41 gives -1 with 2 used, and 41 is then read as its own character.
    if (i >= n || s[i] < low || s[i] > high) return -1;
    c = (c << 6) | (s[i] & 0x3F);
    *used = i + 1;
    // Only the second byte has a narrowed range; later ones take the full 80 to BF.
    low = 0x80;
    high = 0xBF;
  }
  return (long)c;
}

// Shared by char16_t and Windows' wchar_t. Writes only when `out` is not null; *malformed says
// whether a malformed part became U+FFFD.
template <typename Unit>
size_t decode_utf8(const char* text, size_t bytes, Unit* out, bool* malformed) {
  const unsigned char* s = (const unsigned char*)text;
  size_t at = 0;
  size_t i = 0;
  while (i < bytes) {
    size_t used;
    long c = decode_one(s + i, bytes - i, &used);
    i += used;
    if (c < 0) {
      *malformed = true;
      c = (long)REPLACEMENT;
    }
    if (c >= 0x10000) {
      if (out) {
        // U+1F600 leaves 0xF600 after the subtraction: its top bits 0x3D give D83D, its low ten
        // bits 0x200 give DE00.
        out[at] = (Unit)(0xD800 + ((c - 0x10000) >> 10));
        out[at + 1] = (Unit)(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
      at += 2;
    } else {
      if (out) out[at] = (Unit)c;
      at++;
    }
  }
  return at;
}

// Writes only when `out` is not null; *lone says whether a lone surrogate became U+FFFD.
template <typename Unit>
size_t encode_utf8(const Unit* text, size_t units, char* out, bool* lone) {
  size_t at = 0;
  for (size_t i = 0; i < units; i++) {
    unsigned long c = text[i];
    // The bound is tested before the next unit is read; a high surrogate that ends the span counts
    // as lone.
    if (is_high_surrogate(c) && i + 1 < units && is_low_surrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + ((unsigned long)text[i + 1] - 0xDC00);
      i++;
    } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
      *lone = true;
      c = REPLACEMENT;
    }
    char bytes[4];
    size_t count;
    if (c < 0x80) {
      bytes[0] = (char)c;
      count = 1;
    } else if (c < 0x800) {
      bytes[0] = (char)(0xC0 | (c >> 6));
      bytes[1] = (char)(0x80 | (c & 0x3F));
      count = 2;
    } else if (c < 0x10000) {
      bytes[0] = (char)(0xE0 | (c >> 12));
      bytes[1] = (char)(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = (char)(0x80 | (c & 0x3F));
      count = 3;
    } else {
      bytes[0] = (char)(0xF0 | (c >> 18));
      bytes[1] = (char)(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = (char)(0x80 | ((c >> 6) & 0x3F));
      bytes[3] = (char)(0x80 | (c & 0x3F));
      count = 4;
    }
    // The bytes are built locally first, so counting and writing take the same path and cannot
    // disagree on the size.
    if (out) memcpy(out + at, bytes, count);
    at += count;
  }
  return at;
}

template <typename Unit>
Unit* utf8_copy_as(const char* utf8) {
  const size_t bytes = strlen(utf8);
  bool malformed = false;
  const size_t units = decode_utf8<Unit>(utf8, bytes, nullptr, &malformed);
  if (malformed) return nullptr;
  // The extra unit is for the terminator, which decode_utf8 does not write; an empty string thus
  // still gets a block of its own.
  Unit* copy = (Unit*)malloc((units + 1) * sizeof(Unit));
  if (!copy) return nullptr;
  decode_utf8(utf8, bytes, copy, &malformed);
  copy[units] = 0;
  return copy;
}

// Unlike utf8_copy_as, this ignores the flag after measuring: a lone surrogate goes into the copy
// as EF BF BD.
template <typename Unit>
char* utf8_copy_of(const Unit* text) {
  size_t units = 0;
  while (text[units] != 0) units++;
  bool lone = false;
  const size_t bytes = encode_utf8(text, units, (char*)nullptr, &lone);
  char* copy = (char*)malloc(bytes + 1);
  if (!copy) return nullptr;
  encode_utf8(text, units, copy, &lone);
  copy[bytes] = '\0';
  return copy;
}

}  // namespace

// An empty span gives 0, so only a negative result means failure.
long utf8_length(const char16_t* text, size_t units) {
  bool lone = false;
  const size_t bytes = encode_utf8(text, units, (char*)nullptr, &lone);
  return lone ? -1 : (long)bytes;
}

size_t utf16_to_utf8(const char16_t* text, size_t units, char* out) {
  bool lone = false;
  return encode_utf8(text, units, out, &lone);
}

long utf16_length(const char* text, size_t bytes) {
  bool malformed = false;
  const size_t units = decode_utf8(text, bytes, (char16_t*)nullptr, &malformed);
  return malformed ? -1 : (long)units;
}

// An empty span must be caught by the caller, because decode_one reads the first byte
// unconditionally.
long utf8_next(const char* text, size_t bytes, size_t* used) {
  return decode_one((const unsigned char*)text, bytes, used);
}

size_t utf8_to_utf16(const char* text, size_t bytes, char16_t* out) {
  bool malformed = false;
  return decode_utf8(text, bytes, out, &malformed);
}

// text[n] is the first byte left out, so the cut moves back while that byte continues a character.
// For 61 E2 82 AC with max 3 it steps over AC and 82, stops at E2 and returns 1.
size_t utf8_whole_prefix(const char* text, size_t len, size_t max) {
  if (len <= max) return len;
  size_t n = max;
  while (n > 0 && utf8_is_continuation(text[n])) n--;
  return n;
}

char16_t* utf8_to_utf16_copy(const char* utf8) { return utf8_copy_as<char16_t>(utf8); }

char* utf16_to_utf8_copy(const char16_t* text) { return utf8_copy_of(text); }

#ifdef _WIN32
size_t wide_to_utf8(const wchar_t* text, size_t units, char* out) {
  bool lone = false;
  return encode_utf8(text, units, out, &lone);
}

size_t utf8_to_wide(const char* text, size_t bytes, wchar_t* out) {
  bool malformed = false;
  return decode_utf8(text, bytes, out, &malformed);
}

wchar_t* utf8_to_wide(const char* utf8) { return utf8_copy_as<wchar_t>(utf8); }

char* wide_to_utf8(const wchar_t* wide) { return utf8_copy_of(wide); }
#endif
