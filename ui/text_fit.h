// How much of a line fits a width: the one search the window's lines share.
#pragma once
#include <stddef.h>

#include "toolkit/nk.h"

// The most bytes of text[0, len), cut at a whole UTF-8 character, that fit `width` with `tail`
// ("" for none) drawn after them. A tail is measured with at most 511 bytes of text before it.
size_t text_fit(const nk_user_font* font, const char* text, size_t len, const char* tail, float width);
