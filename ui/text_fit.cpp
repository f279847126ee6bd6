#include "ui/text_fit.h"

#include <string.h>

#include "platform/utf16.h"

size_t text_fit(const nk_user_font* font, const char* text, size_t len, const char* tail, float width) {
  char trial[512];
  const size_t tail_len = strlen(tail);
  if (tail_len >= sizeof trial) return 0;
  size_t lo = 0, hi = len;
  if (tail_len > 0 && hi > sizeof trial - tail_len - 1) hi = sizeof trial - tail_len - 1;
  // The more of the text kept, the wider the line: find the most that fits.
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    const size_t kept = utf8_whole_prefix(text, len, mid);
    const char* measured = text;
    if (tail_len > 0) {
      memcpy(trial, text, kept);
      memcpy(trial + kept, tail, tail_len);
      measured = trial;
    }
    if (nk_ferry_text_fits(font, measured, (int)(kept + tail_len), width))
      lo = mid;
    else
      hi = mid - 1;
  }
  return utf8_whole_prefix(text, len, lo);
}
