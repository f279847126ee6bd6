// How much of a line fits a width: the one search the window's lines share, and the one mark of
// what a fit left out.
#pragma once
#include <stddef.h>

#include "toolkit/nk.h"

const char ELLIPSIS[] = "\xE2\x80\xA6";  // "…"
const size_t ELLIPSIS_LENGTH = sizeof ELLIPSIS - 1;

// The largest n in [least, most] for which fits(n) holds, where fits holds up to some n and not
// past it; `least` when nothing above it fits (fits(least) itself is not asked). Every fit of a
// line to a width is this search over what the line keeps.
template <typename Fits>
size_t most_that_fits(size_t least, size_t most, Fits fits) {
  while (least < most) {
    const size_t mid = least + (most - least + 1) / 2;
    if (fits(mid))
      least = mid;
    else
      most = mid - 1;
  }
  return least;
}

// The most bytes of text[0, len), cut at a whole UTF-8 character, that fit `width` with `tail`
// ("" for none) drawn after them. A tail is measured with at most 511 bytes of text before it.
size_t text_fit(const nk_user_font* font, const char* text, size_t len, const char* tail, float width);
