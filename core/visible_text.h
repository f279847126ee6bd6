// A file's name as the window shows it: every character that would hide itself or reorder what
// follows it made visible, so that "x<U+202E>gpj.exe" cannot show as "xexe.jpg". Pure functions.
#pragma once
#include <stddef.h>

// The most bytes one byte of text takes once marked: a control byte becomes "<U+001F>".
const size_t VISIBLE_TEXT_GROWTH = 8;

// Whether a code point shows nothing of itself where it stands: the control characters, the
// line and paragraph separators, and every format character (Unicode's Cf: the bidirectional
// marks, embeddings, overrides and isolates, the zero-width characters, the soft hyphen, the
// invisible operators, the byte order mark, the tags).
bool is_invisible_character(long code_point);

// Writes text[0, len) into out (cap bytes) NUL-terminated, with each invisible character as
// "<U+XXXX>" (upper-case hex, four digits at least) and each malformed part of the UTF-8 as one
// U+FFFD; a text with neither is copied byte for byte. Returns the length written, or -1 (out then
// "" when cap > 0) when it does not fit: len * VISIBLE_TEXT_GROWTH + 1 bytes always do.
long mark_invisible_characters(const char* text, size_t len, char* out, size_t cap);
