#include "ui/file_rows.h"

#include <string.h>

#include "core/text_out.h"
#include "core/visible_text.h"
#include "platform/utf16.h"
#include "ui/text_fit.h"

namespace {

// The most of a path a row shows: its end, however narrow the font, never holds more.
const size_t PATH_SHOWN_BYTES = FILE_ROW_TEXT_SIZE;
const size_t FOLDER_SHOWN_SIZE = LIST_NOTE_NAME_SIZE * VISIBLE_TEXT_GROWTH;

// The note's line with the folder's name (its invisible characters marked) cut to its first
// `name_bytes` bytes (whole characters), "…" after a cut name.
size_t format_note(char* out, size_t cap, const ListNote* note, const char* folder, const UiText* text,
                   size_t name_bytes) {
  char name[FOLDER_SHOWN_SIZE + ELLIPSIS_LENGTH];
  TextOut shown = text_out(name, sizeof name);
  const size_t whole = strlen(folder);
  const size_t kept = utf8_whole_prefix(folder, whole, name_bytes);
  out_span(&shown, folder, kept);
  if (kept < whole) out_text(&shown, ELLIPSIS);
  TextOut line = text_out(out, cap);
  if (folder[0] != '\0')
    out_format(&line, text->list_added_from, (int)note->added, name);
  else
    out_format(&line, text->list_added, (int)note->added);
  if (note->left_out > 0) out_format(&line, text->list_left_out, (int)note->left_out, MAX_FILES);
  return line.len;
}

}  // namespace

size_t fit_path_tail(char* out, size_t cap, const char* whole_path, const nk_user_font* font, float max_width) {
  TextOut line = text_out(out, cap);
  // The path's end with its invisible characters marked, so that no name shows another's.
  const size_t whole = strlen(whole_path);
  size_t from = whole > PATH_SHOWN_BYTES ? whole - PATH_SHOWN_BYTES : 0;
  while (from < whole && utf8_is_continuation(whole_path[from])) from++;
  char path[PATH_SHOWN_BYTES * VISIBLE_TEXT_GROWTH + 1];
  const long marked = mark_invisible_characters(whole_path + from, whole - from, path, sizeof path);
  const size_t len = marked > 0 ? (size_t)marked : 0;
  if (from == 0 && nk_ferry_text_fits(font, path, (int)len, max_width)) {
    out_span(&line, path, len);
    return line.len;
  }
  // Measured in place, whatever the buffer holds: the longer the tail, the wider the line. Find
  // the longest tail that fits ("…" alone always does).
  const float room = max_width - nk_ferry_text_width(font, ELLIPSIS, (int)ELLIPSIS_LENGTH);
  const auto tail_start = [&](size_t bytes) {
    size_t start = len - bytes;
    while (start < len && utf8_is_continuation(path[start])) start++;
    return start;
  };
  // A path cut before it was marked may show all that is left of it.
  const size_t longest = from > 0 ? len : len > 0 ? len - 1 : 0;
  const size_t tail = most_that_fits(0, longest, [&](size_t bytes) {
    const size_t start = tail_start(bytes);
    return room >= 0 && nk_ferry_text_fits(font, path + start, (int)(len - start), room) != 0;
  });
  const size_t start = tail_start(tail);
  out_text(&line, ELLIPSIS);
  out_span(&line, path + start, len - start);
  return line.len;
}

size_t fit_list_note(char* out, size_t cap, const ListNote* note, const UiText* text, const nk_user_font* font,
                     float max_width) {
  out[0] = '\0';
  if (!note->present) return 0;
  char folder[FOLDER_SHOWN_SIZE];
  if (mark_invisible_characters(note->folder, strlen(note->folder), folder, sizeof folder) < 0) folder[0] = '\0';
  const size_t whole = strlen(folder);
  size_t len = format_note(out, cap, note, folder, text, whole);
  if (nk_ferry_text_fits(font, out, (int)len, max_width)) return len;
  // The more of the name kept, the wider the line: find the most that fits.
  const size_t kept = most_that_fits(0, whole > 0 ? whole - 1 : 0, [&](size_t bytes) {
    return nk_ferry_text_fits(font, out, (int)format_note(out, cap, note, folder, text, bytes), max_width) != 0;
  });
  len = format_note(out, cap, note, folder, text, kept);
  if (nk_ferry_text_fits(font, out, (int)len, max_width)) return len;
  // Not even so: the most whole characters of the line's start.
  len = text_fit(font, out, len, "", max_width);
  out[len] = '\0';
  return len;
}
