#include "server/page_language.h"

#include <string.h>

namespace {
// Looked for in whole lines, not in one parsed header: typed into a query ("?lang=en"), or
// carried by a Referer from a page that was, the sign still counts.
const char* const ENGLISH_SIGNS[] = {"Accept-Language: en", "lang=en"};

bool holds_english_sign(Span line) {
  for (const char* sign : ENGLISH_SIGNS) {
    const size_t n = strlen(sign);
    for (size_t i = 0; i + n <= line.len; i++)
      if (memcmp(line.at + i, sign, n) == 0) return true;
  }
  return false;
}
}  // namespace

const UiText* web_text(const RequestHead* head) {
  bool english = holds_english_sign(head->line);
  for (int i = 0; i < head->field_count && !english; i++) english = holds_english_sign(head_field_line(head, i));
  return english ? &TEXT_EN : &TEXT_ES;
}
