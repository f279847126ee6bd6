// The language the system shows its own interface in.
#pragma once
#include <stddef.h>

// Longest ISO 639 language name and its NUL ("en", "es", "haw").
const size_t DISPLAY_LANGUAGE_SIZE = 9;

// Writes the ISO 639 name of the user's display language (Windows: GetUserDefaultUILanguage)
// NUL-terminated into `out` (DISPLAY_LANGUAGE_SIZE bytes). 0 on success; -1 with `out` empty
// when it is not known, as on systems without a desktop language to ask for.
int display_language(char* out, size_t size);
