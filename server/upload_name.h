// The name under which a file from the phone is stored: whatever the phone sends, a plain name
// that stays inside the folder and that Windows accepts. Pure functions.
#pragma once
#include <stddef.h>

const int UPLOAD_NAME_LIMIT = 200;  // bytes of UTF-8, extension included
const int UPLOAD_NAME_SIZE = UPLOAD_NAME_LIMIT + 1;
extern const char UPLOAD_PART_SUFFIX[];  // ".ferrylink-part": the file while it is written

// The stored name for a percent-encoded name of `len` bytes (the rest of "/up/..."), into out
// (UPLOAD_NAME_SIZE bytes): percent-decoded; only the last path component (either separator);
// control characters and hidden format characters removed; < > : " / \ | ? * replaced by "_";
// trailing dots and spaces removed; a name ending in UPLOAD_PART_SUFFIX (in any case) has that
// suffix's dot turned into "_"; a device name (is_device_name) gets a leading "_"; at most
// UPLOAD_NAME_LIMIT bytes, cut at a whole character and keeping the extension; "file" when
// nothing is left. false (out empty) when the encoding is malformed: a "%" without two hex
// digits, or bytes that are not UTF-8 (overlong forms, surrogates and code points past
// U+10FFFF included).
bool upload_name_from_path(const char* encoded, size_t len, char* out);

// Whether Windows takes the NUL-terminated name as a device rather than a file: CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, CLOCK$, COM and LPT with a digit 0-9 or a superscript 1-3, in any case,
// with or without an extension, and with blanks before its dot.
bool is_device_name(const char* name);
// Whether a code point is an invisible format character that can reorder or hide what a name
// shows: the bidirectional marks, embeddings, overrides and isolates, the zero-width
// characters, the invisible operators and the byte order mark.
bool is_hidden_format_character(long code_point);

// "name (n).ext" for n >= 2 (n = 1 gives the name itself), cut so that it fits `cap` bytes at
// a whole character of the stem. false when even the number does not fit.
bool numbered_name(const char* name, int n, char* out, size_t cap);
