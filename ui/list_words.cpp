/*
 * Builds the short texts around the shared file list, in buffers the caller owns. Path handling
 * rests on last_component, which serves both to compare file names and to name a folder. The two
 * lines limited by width are first written whole and measured, then shortened only if they do not
 * fit. taken_words reads back the mark that taken_mark writes, so the two must change together.
 */
#include "ui/list_words.h"

#include <string.h>

#include "core/text_out.h"
#include "core/visible_text.h"
#include "platform/utf16.h"
#include "ui/text_fit.h"

namespace {

const char TAKEN_ONCE[] = "\xE2\x9C\x93";  // "✓"
const char TAKEN_TIMES[] = "\xC3\x97";     // "×"

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Where the last component of `path` starts and how long it is (trailing separators left out).
struct Span {
  const char* start;
  size_t len;
};

// Looks only at the first `end` bytes, so a caller can pass a shorter `end` to get a parent
// folder. A path of nothing but separators gives a length of 0.
Span last_component(const char* path, size_t end) {
  while (end > 0 && is_separator(path[end - 1])) end--;
  size_t start = end;
  while (start > 0 && !is_separator(path[start - 1])) start--;
  return Span{path + start, end - start};
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// Only ASCII letters are folded: FOTO.jpg matches foto.JPG, while an accented capital differs from
// its small letter.
bool same_name(Span a, Span b) {
  if (a.len != b.len) return false;
  for (size_t i = 0; i < a.len; i++)
    if (ascii_lower(a.start[i]) != ascii_lower(b.start[i])) return false;
  return true;
}

// The line "N added: names", the names cut to their first `name_bytes` bytes (whole characters)
// and "…" after a cut.
size_t format_added(char* out, size_t cap, const char* names, size_t name_bytes, int count, int32_t left_out,
                    const UiText* text) {
  // Room for the longest list added_line can join, plus an ellipsis, so the cut mark itself is not
  // cut off.
  char kept[LIST_WORDS_SIZE + ELLIPSIS_LENGTH];
  TextOut shown = text_out(kept, sizeof kept);
  const size_t whole = strlen(names);
  const size_t prefix = utf8_whole_prefix(names, whole, name_bytes);
  out_span(&shown, names, prefix);
  if (prefix < whole) out_text(&shown, ELLIPSIS);
  TextOut line = text_out(out, cap);
  if (count == 1)
    out_format(&line, text->list_added_one, kept);
  else
    out_format(&line, text->list_added_names, count, kept);
  if (left_out > 0) out_format(&line, text->list_left_out, (int)left_out, MAX_FILES);
  return line.len;
}

}  // namespace

size_t twin_folder(const ShareSession* session, int index, char* out, size_t cap) {
  out[0] = '\0';
  if (!session_file_listed(session, index)) return 0;
  const char* path = session->files[index];
  const size_t len = strlen(path);
  const Span name = last_component(path, len);
  bool twin = false;
  const int count = session->file_count.load();
  for (int i = 0; i < count && !twin; i++) {
    if (i == index || !session_file_listed(session, i)) continue;
    const char* other = session->files[i];
    twin = same_name(name, last_component(other, strlen(other)));
  }
  if (!twin) return 0;
  // Ending the path where the file name starts makes its parent the last component:
  // C:\Fotos\Vacaciones\foto.jpg gives Vacaciones, and C:\foto.jpg gives C: as the folder.
  const Span folder = last_component(path, (size_t)(name.start - path));
  const long marked = mark_invisible_characters(folder.start, folder.len, out, cap);
  if (marked >= 0) return (size_t)marked;
  // A folder's name too long for the line: its first whole characters, unmarked.
  TextOut cut = text_out(out, cap);
  out_span(&cut, folder.start, folder.len);
  return cut.len;
}

size_t taken_mark(int32_t taken, char* out, size_t cap) {
  TextOut mark = text_out(out, cap);
  if (taken == 1) out_text(&mark, TAKEN_ONCE);
  // Zero and negative counts match neither test and leave the mark empty.
  if (taken > 1) {
    out_number(&mark, taken);
    out_text(&mark, TAKEN_TIMES);
  }
  return mark.len;
}

size_t taken_words(const char* mark, const UiText* text, char* out, size_t cap) {
  TextOut words = text_out(out, cap);
  if (strcmp(mark, TAKEN_ONCE) == 0) {
    out_text(&words, text->taken_once_access);
    return words.len;
  }
  // Reads the digits back, so "12×" gives 12. The bound stops the loop at seven digits, which
  // keeps `times` within int32_t; with an eighth digit the rest no longer equals TAKEN_TIMES and
  // nothing is written.
  const char* p = mark;
  int32_t times = 0;
  while (*p >= '0' && *p <= '9' && times < 1000000) times = times * 10 + (*p++ - '0');
  if (p != mark && strcmp(p, TAKEN_TIMES) == 0) out_format(&words, text->taken_times_access, (int)times);
  return words.len;
}

size_t added_line(char* out, size_t cap, const char* const* names, int count, int32_t left_out, const UiText* text,
                  const nk_user_font* font, float max_width) {
  char joined[LIST_WORDS_SIZE];
  TextOut list = text_out(joined, sizeof joined);
  for (int i = 0; i < count; i++) {
    if (i > 0) out_text(&list, ", ");
    char marked[LIST_WORDS_SIZE];
    const long len = mark_invisible_characters(names[i], strlen(names[i]), marked, sizeof marked);
    // When the marked form does not fit its buffer, the name goes in unmarked, and `list` cuts it
    // if needed.
    out_text(&list, len >= 0 ? marked : names[i]);
  }
  const size_t whole = list.len;
  size_t len = format_added(out, cap, joined, whole, count, left_out, text);
  if (nk_ferry_text_fits(font, out, (int)len, max_width)) return len;
  // The more of the names kept, the wider the line: find the most that fits.
  const size_t kept = most_that_fits(0, whole > 0 ? whole - 1 : 0, [&](size_t bytes) {
    return nk_ferry_text_fits(font, out, (int)format_added(out, cap, joined, bytes, count, left_out, text),
                              max_width) != 0;
  });
  // Each probe of the search overwrote `out`, and the last one need not be the best, so the line
  // is written once more with the length found.
  return format_added(out, cap, joined, kept, count, left_out, text);
}

size_t removed_line(char* out, size_t cap, const char* name, const UiText* text, const nk_user_font* font,
                    float max_width) {
  char marked[LIST_WORDS_SIZE];
  if (mark_invisible_characters(name, strlen(name), marked, sizeof marked) < 0) {
    TextOut cut = text_out(marked, sizeof marked);
    out_text(&cut, name);
  }
  TextOut line = text_out(out, cap);
  out_format(&line, text->list_removed, marked);
  if (nk_ferry_text_fits(font, out, (int)line.len, max_width)) return line.len;
  const size_t kept = text_fit(font, out, line.len, ELLIPSIS, max_width);
  // Writes over the tail from `kept` on, with only the space that remains in `out`.
  TextOut shortened = text_out(out + kept, cap - kept);
  out_text(&shortened, ELLIPSIS);
  return kept + shortened.len;
}

int seconds_left(int64_t end_ms, int64_t now_ms) {
  if (now_ms >= end_ms) return 0;
  // Adding 999 rounds up: 9001 ms left gives 10, 9000 gives 9 and 1 gives 1, so 0 appears only
  // once the end is reached.
  return (int)((end_ms - now_ms + 999) / 1000);
}
