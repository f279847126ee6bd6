/*
 * Finds how much of a text fits a width with a tail after it, trying byte counts cut back to whole
 * UTF-8 characters.
 */
#include "ui/text_fit.h"

#include <string.h>

#include "platform/utf16.h"

namespace {
const size_t TRIAL_SIZE = 512;  // the kept text and the tail, measured together
}  // namespace

size_t text_fit(const nk_user_font* font, const char* text, size_t len, const char* tail, float width) {
  char trial[TRIAL_SIZE];
  const size_t tail_len = strlen(tail);
  if (tail_len >= sizeof trial) return 0;
  size_t most = len;
  // Only a copy with a tail needs the cap: a 3-byte tail leaves 512 - 3 - 1 = 508 bytes of text.
  if (tail_len > 0 && most > sizeof trial - tail_len - 1) most = sizeof trial - tail_len - 1;
  const size_t kept_bytes = most_that_fits(0, most, [&](size_t bytes) {
    const size_t kept = utf8_whole_prefix(text, len, bytes);
    const char* measured = text;
    if (tail_len > 0) {
      memcpy(trial, text, kept);
      memcpy(trial + kept, tail, tail_len);
      measured = trial;
    }
    return nk_ferry_text_fits(font, measured, (int)(kept + tail_len), width) != 0;
  });
  return utf8_whole_prefix(text, len, kept_bytes);
}
