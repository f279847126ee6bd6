// UTF-8 to UTF-16 for the Windows side of the platform layer.
#pragma once
#include <wchar.h>

// A heap copy of `utf8` as UTF-16, or null when it is not valid UTF-8 or memory is short.
// The caller frees it.
wchar_t* utf8_to_wide(const char* utf8);
// A heap copy of `wide` as UTF-8, or null. The caller frees it.
char* wide_to_utf8(const wchar_t* wide);
