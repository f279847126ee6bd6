#include "ui/transfer_status.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "platform/utf16.h"
#include "ui/text_fit.h"

namespace {

const char SEPARATOR[] = " \xC2\xB7 ";   // " · "
const char ELLIPSIS[] = "\xE2\x80\xA6";  // "…"
// The part of a file name tried when shortening: a longer name never fits a window's row anyway.
const size_t NAME_SIZE = 256;
const int64_t BYTES_PER_KB = 1000;
const int64_t BYTES_PER_MB = 1000000;

bool is_continuation(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

// Bytes a sequence with this lead byte should have; 1 for ASCII and for anything malformed.
size_t sequence_length(char lead) {
  const unsigned char c = (unsigned char)lead;
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0 && c < 0xF0) return 3;
  if (c >= 0xC0 && c < 0xE0) return 2;
  return 1;
}

// text[0, len) without a last character whose sequence was cut short (as snprintf cuts).
size_t complete_prefix(const char* text, size_t len) {
  size_t start = len;
  while (start > 0 && is_continuation(text[start - 1])) start--;
  if (start == 0) return len;
  const size_t lead = start - 1;
  return len - lead >= sequence_length(text[lead]) ? len : lead;
}

// Appends formatted text to a bounded buffer. Once something did not fit, nothing more is
// appended, so the buffer always holds a prefix of the whole line, cut at a whole character.
struct Line {
  char* out;
  size_t cap;
  size_t len;
  bool cut;
};

void append(Line* line, const char* format, ...) {
  if (line->cut || line->cap == 0) return;
  const size_t room = line->cap - line->len;
  va_list args;
  va_start(args, format);
  const int written = vsnprintf(line->out + line->len, room, format, args);
  va_end(args);
  if (written < 0) {
    line->out[line->len] = '\0';
    line->cut = true;
  } else if ((size_t)written >= room) {
    line->len = complete_prefix(line->out, line->cap - 1);
    line->out[line->len] = '\0';
    line->cut = true;
  } else {
    line->len += (size_t)written;
  }
}

int percent_of(int64_t sent, int64_t total) {
  if (total <= 0 || sent >= total) return 100;
  if (sent <= 0) return 0;
  if (sent <= INT64_MAX / 100) return (int)(sent * 100 / total);
  return (int)(sent / (total / 100));  // past 92 PB sent: a percent point is still whole bytes
}

void append_speed(Line* line, int64_t bytes_per_second, const UiText* text) {
  if (bytes_per_second < 0) bytes_per_second = 0;
  if (bytes_per_second < BYTES_PER_MB) {
    append(line, "%d kB/s", (int)(bytes_per_second / BYTES_PER_KB));
  } else {
    const int64_t tenths = bytes_per_second / (BYTES_PER_MB / 10);
    append(line, "%lld%s%d MB/s", (long long)(tenths / 10), text->decimal_mark, (int)(tenths % 10));
  }
}

// The whole line into out; false when out was too small for it. `name` is the one running
// transfer's name, when the line tells one (see line_name).
bool format_line(char* out, size_t cap, const TransferSummary* s, const char* name, const UiText* text,
                 size_t* length) {
  Line line = {out, cap, 0, false};
  if (cap > 0) out[0] = '\0';
  if (!name) name = "";
  if (s->uploads_active > 0) {
    if (s->uploads_active == 1)
      append(&line, text->receiving_file, name);
    else
      append(&line, text->receiving_files, (int)s->uploads_active);
    append(&line, "%s", SEPARATOR);
    append(&line, text->percent, percent_of(s->upload_received, s->upload_total));
  } else if (s->active > 0) {
    if (s->archive_files > 0)
      append(&line, text->sending_archive, (int)s->archive_files);
    else if (s->active == 1)
      append(&line, text->sending_file, name);
    else
      append(&line, text->sending_downloads, (int)s->active);
    append(&line, "%s", SEPARATOR);
    append(&line, text->percent, percent_of(s->sent, s->total));
    append(&line, "%s", SEPARATOR);
    append_speed(&line, s->bytes_per_second, text);
  } else {
    if (s->completed > 0)
      append(&line, s->completed == 1 ? text->download_complete : text->downloads_complete, (int)s->completed);
    if (s->completed > 0 && s->uploads_completed > 0) append(&line, "%s", SEPARATOR);
    if (s->uploads_completed > 0)
      append(&line, s->uploads_completed == 1 ? text->file_received : text->files_received, (int)s->uploads_completed);
  }
  *length = line.len;
  return !line.cut;
}

// The name the line for `s` shows: the one upload's or the one download's; null for a line
// that names nothing.
const char* line_name(const TransferSummary* s, const char* file_name, const char* upload_name) {
  if (s->uploads_active > 0) return s->uploads_active == 1 ? upload_name : nullptr;
  if (s->active > 0) return s->active == 1 ? file_name : nullptr;
  return nullptr;
}

// The line with the name cut to its first `bytes` bytes (at a whole character) and "…".
bool format_shortened(char* out, size_t cap, const TransferSummary* s, const char* name, size_t name_len, size_t bytes,
                      const UiText* text, size_t* length) {
  char shortened[NAME_SIZE];
  const size_t kept = utf8_whole_prefix(name, name_len, bytes);
  memcpy(shortened, name, kept);
  memcpy(shortened + kept, ELLIPSIS, sizeof ELLIPSIS);  // its NUL too
  return format_line(out, cap, s, shortened, text, length);
}

// Shortens the one file's (non-empty) name until the line fits; false when even "…" alone does not.
bool fit_name(char* out, size_t cap, const TransferSummary* s, const char* name, const UiText* text,
              const nk_user_font* font, float max_width, size_t* length) {
  const size_t name_len = strlen(name);
  size_t most = NAME_SIZE - sizeof ELLIPSIS;     // room for the kept bytes beside "…" and the NUL
  if (most > name_len - 1) most = name_len - 1;  // always shorter than the whole name
  // The width grows with the bytes kept: find the most bytes that still fit.
  size_t lo = 0, hi = most, len = 0;
  if (!format_shortened(out, cap, s, name, name_len, 0, text, &len) ||
      !nk_ferry_text_fits(font, out, (int)len, max_width))
    return false;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (format_shortened(out, cap, s, name, name_len, mid, text, &len) &&
        nk_ferry_text_fits(font, out, (int)len, max_width))
      lo = mid;
    else
      hi = mid - 1;
  }
  format_shortened(out, cap, s, name, name_len, lo, text, length);
  return true;
}

// Cuts out[0, len) to the most whole characters that fit.
size_t cut_to_width(char* out, size_t len, const nk_user_font* font, float max_width) {
  const size_t kept = text_fit(font, out, len, "", max_width);
  out[kept] = '\0';
  return kept;
}

}  // namespace

size_t format_transfer_status(char* out, size_t cap, const TransferSummary* s, const char* file_name,
                              const char* upload_name, const UiText* text) {
  size_t length = 0;
  format_line(out, cap, s, line_name(s, file_name, upload_name), text, &length);
  return length;
}

size_t fit_transfer_status(char* out, size_t cap, const TransferSummary* s, const char* file_name,
                           const char* upload_name, const UiText* text, const nk_user_font* font, float max_width) {
  const char* name = line_name(s, file_name, upload_name);
  size_t length = 0;
  const bool whole = format_line(out, cap, s, name, text, &length);
  if (length == 0 || (whole && nk_ferry_text_fits(font, out, (int)length, max_width))) return length;
  if (name && name[0] != '\0') {
    if (fit_name(out, cap, s, name, text, font, max_width, &length)) return length;
    format_shortened(out, cap, s, name, strlen(name), 0, text, &length);
  }
  return cut_to_width(out, length, font, max_width);
}
