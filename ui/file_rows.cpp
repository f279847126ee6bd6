#include "ui/file_rows.h"

#include <stdio.h>
#include <string.h>

#include "platform/utf16.h"
#include "ui/text_fit.h"

namespace {

const char ELLIPSIS[] = "\xE2\x80\xA6";  // "…"
const size_t ELLIPSIS_LENGTH = sizeof ELLIPSIS - 1;
const int64_t BYTES_PER_KB = 1000;
const int64_t BYTES_PER_MB = 1000000;
const int64_t BYTES_PER_GB = 1000000000;

bool is_continuation(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

// The first character start at or after byte `at`.
size_t char_start(const char* text, size_t len, size_t at) {
  while (at < len && is_continuation(text[at])) at++;
  return at;
}

// snprintf's result as a length: what was written, cut at a whole character when it did not fit.
size_t written(char* out, size_t cap, int n) {
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  if ((size_t)n < cap) return (size_t)n;
  const size_t kept = utf8_whole_prefix(out, cap - 1, cap - 1);
  out[kept] = '\0';
  return kept;
}

// "…" and path[start, len) into out; the length.
size_t ellipsis_and_tail(char* out, size_t cap, const char* path, size_t len, size_t start) {
  return written(out, cap, snprintf(out, cap, "%s%.*s", ELLIPSIS, (int)(len - start), path + start));
}

// The note's line with the folder's name cut to its first `name_bytes` bytes (whole characters),
// "…" after a cut name.
size_t format_note(char* out, size_t cap, const ListNote* note, const UiText* text, size_t name_bytes) {
  char name[LIST_NOTE_NAME_SIZE + ELLIPSIS_LENGTH];
  const size_t whole = strlen(note->folder);
  size_t kept = utf8_whole_prefix(note->folder, whole, name_bytes);
  memcpy(name, note->folder, kept);
  if (kept < whole) {
    memcpy(name + kept, ELLIPSIS, ELLIPSIS_LENGTH);
    kept += ELLIPSIS_LENGTH;
  }
  name[kept] = '\0';
  int n = note->folder[0] != '\0' ? snprintf(out, cap, text->list_added_from, (int)note->added, name)
                                  : snprintf(out, cap, text->list_added, (int)note->added);
  size_t len = written(out, cap, n);
  if (note->left_out > 0 && len + 1 < cap)
    len += written(out + len, cap - len,
                   snprintf(out + len, cap - len, text->list_left_out, (int)note->left_out, MAX_FILES));
  return len;
}

}  // namespace

size_t format_file_size(char* out, size_t cap, int64_t bytes, const UiText* text) {
  int n = 0;
  if (bytes < 0) {
    out[0] = '\0';
  } else if (bytes < BYTES_PER_KB) {
    n = snprintf(out, cap, "%d B", (int)bytes);
  } else if (bytes < BYTES_PER_MB) {
    n = snprintf(out, cap, "%d kB", (int)(bytes / BYTES_PER_KB));
  } else {
    const bool giga = bytes >= BYTES_PER_GB;
    const int64_t tenths = bytes / ((giga ? BYTES_PER_GB : BYTES_PER_MB) / 10);
    n = snprintf(out, cap, "%lld%s%d %s", (long long)(tenths / 10), text->decimal_mark, (int)(tenths % 10),
                 giga ? "GB" : "MB");
  }
  return written(out, cap, n);
}

size_t fit_path_tail(char* out, size_t cap, const char* path, const nk_user_font* font, float max_width) {
  const size_t len = strlen(path);
  if (nk_ferry_text_fits(font, path, (int)len, max_width)) return written(out, cap, snprintf(out, cap, "%s", path));
  // Measured in place, whatever the buffer holds: the later the start, the narrower the line.
  // Find the earliest start that fits ("…" alone always does).
  const float room = max_width - nk_ferry_text_width(font, ELLIPSIS, (int)ELLIPSIS_LENGTH);
  size_t lo = 1, hi = len;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const size_t start = char_start(path, len, mid);
    if (room >= 0 && nk_ferry_text_fits(font, path + start, (int)(len - start), room))
      hi = mid;
    else
      lo = mid + 1;
  }
  return ellipsis_and_tail(out, cap, path, len, char_start(path, len, lo));
}

size_t fit_list_note(char* out, size_t cap, const ListNote* note, const UiText* text, const nk_user_font* font,
                     float max_width) {
  out[0] = '\0';
  if (!note->present) return 0;
  const size_t whole = strlen(note->folder);
  size_t len = format_note(out, cap, note, text, whole);
  if (nk_ferry_text_fits(font, out, (int)len, max_width)) return len;
  // The more of the name kept, the wider the line: find the most that fits.
  size_t lo = 0, hi = whole > 0 ? whole - 1 : 0;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (nk_ferry_text_fits(font, out, (int)format_note(out, cap, note, text, mid), max_width))
      lo = mid;
    else
      hi = mid - 1;
  }
  len = format_note(out, cap, note, text, lo);
  if (nk_ferry_text_fits(font, out, (int)len, max_width)) return len;
  // Not even so: the most whole characters of the line's start.
  len = text_fit(font, out, len, "", max_width);
  out[len] = '\0';
  return len;
}
