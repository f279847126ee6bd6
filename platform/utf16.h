// UTF-8 and UTF-16 into each other, in plain C++ and the same on every platform: the file
// system, the command line, the dialogs, drops and the clipboard speak UTF-16 on Windows.
// Spans give their length and may hold NULs; the heap copies take NUL-terminated strings.
#pragma once
#include <stddef.h>
#include <wchar.h>

// UTF-8 bytes `units` UTF-16 units need, or -1 when they hold a lone surrogate (no UTF-8 form).
long utf8_length(const char16_t* text, size_t units);
// Writes the UTF-8 form of `units` UTF-16 units to `out` (no NUL is added), each lone surrogate as
// U+FFFD. With a null `out` it only counts. Returns the bytes written.
size_t utf16_to_utf8(const char16_t* text, size_t units, char* out);

// UTF-16 units `bytes` bytes of UTF-8 need, or -1 when they are not valid UTF-8: a stray or cut
// sequence, an overlong form, an encoded surrogate or a code point past U+10FFFF.
long utf16_length(const char* text, size_t bytes);
// The code point of the UTF-8 character that starts text[0, bytes) (bytes > 0), its length in
// *used; or -1 when no valid character starts there (same rules as utf16_length), *used then
// covering the malformed part. The one UTF-8 reader: whoever walks UTF-8 by characters uses it.
long utf8_next(const char* text, size_t bytes, size_t* used);
// Writes the UTF-16 form of `bytes` bytes of UTF-8 to `out` (no NUL is added), each maximal
// malformed part as one U+FFFD. With a null `out` it only counts. Returns the units written.
size_t utf8_to_utf16(const char* text, size_t bytes, char16_t* out);

// A heap copy of `utf8` as UTF-16, or null when it is not valid UTF-8 or memory is short. The
// caller frees it.
char16_t* utf8_to_utf16_copy(const char* utf8);
// A heap copy of `text` as UTF-8, each lone surrogate as U+FFFD; null only when memory is short.
// The caller frees it.
char* utf16_to_utf8_copy(const char16_t* text);

// The longest prefix of text[0, len) of at most `max` bytes that ends where a UTF-8 character
// starts: where a text may be cut without splitting a character. The one cut: whoever cuts UTF-8
// text uses it.
size_t utf8_whole_prefix(const char* text, size_t len, size_t max);
// Whether `c` continues a UTF-8 character rather than starting one (10xxxxxx).
inline bool utf8_is_continuation(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

#ifdef _WIN32
// The same on Windows' wchar_t, which holds UTF-16 units, for the wide Windows functions.
size_t wide_to_utf8(const wchar_t* text, size_t units, char* out);
size_t utf8_to_wide(const char* text, size_t bytes, wchar_t* out);
wchar_t* utf8_to_wide(const char* utf8);
char* wide_to_utf8(const wchar_t* wide);
#endif
