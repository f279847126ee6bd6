// The name under which a file from the phone is stored: whatever the phone sends, a plain name
// that stays inside the folder and that Windows accepts. Pure functions.
#pragma once
#include <stddef.h>

const int UPLOAD_NAME_LIMIT = 200;  // bytes of UTF-8, extension included
const int UPLOAD_NAME_SIZE = UPLOAD_NAME_LIMIT + 1;

// The stored name for a percent-encoded name of `len` bytes (the rest of "/up/..."), into out
// (UPLOAD_NAME_SIZE bytes): percent-decoded; only the last path component (either separator);
// control characters removed; < > : " / \ | ? * replaced by "_"; trailing dots and spaces
// removed; a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case, any extension)
// gets a leading "_"; at most UPLOAD_NAME_LIMIT bytes, cut at a whole character and keeping the
// extension; "file" when nothing is left. false (out empty) when the encoding is malformed: a
// "%" without two hex digits, or bytes that are not UTF-8.
bool upload_name_from_path(const char* encoded, size_t len, char* out);

// "name (n).ext" for n >= 2 (n = 1 gives the name itself), cut so that it fits `cap` bytes at
// a whole character of the stem. false when even the number does not fit.
bool numbered_name(const char* name, int n, char* out, size_t cap);
