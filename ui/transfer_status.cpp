#include "ui/transfer_status.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core/byte_size.h"
#include "core/text_out.h"
#include "platform/utf16.h"
#include "ui/text_fit.h"

namespace {

const char SEPARATOR[] = " \xC2\xB7 ";  // " · "
// The part of a file name tried when shortening: a longer name never fits a window's row anyway.
const size_t NAME_SIZE = 256;

int percent_of(int64_t sent, int64_t total) {
  if (total <= 0 || sent >= total) return 100;
  if (sent <= 0) return 0;
  if (sent <= INT64_MAX / 100) return (int)(sent * 100 / total);
  return (int)(sent / (total / 100));  // past 92 PB sent: a percent point is still whole bytes
}

// The whole line into out; false when out was too small for it. `name` is the one running
// transfer's name, when the line tells one (see line_name).
bool format_line(char* out, size_t cap, const TransferSummary* s, const char* name, const UiText* text,
                 size_t* length) {
  TextOut line = text_out(out, cap);
  if (!name) name = "";
  if (s->uploads_active > 0) {
    if (s->uploads_active == 1)
      out_format(&line, text->receiving_file, name);
    else
      out_format(&line, text->receiving_files, (int)s->uploads_active);
    out_text(&line, SEPARATOR);
    out_format(&line, text->percent, percent_of(s->upload_received, s->upload_total));
  } else if (s->active > 0) {
    if (s->archive_files > 0)
      out_format(&line, text->sending_archive, (int)s->archive_files);
    else if (s->active == 1)
      out_format(&line, text->sending_file, name);
    else
      out_format(&line, text->sending_downloads, (int)s->active);
    out_text(&line, SEPARATOR);
    out_format(&line, text->percent, percent_of(s->sent, s->total));
    out_text(&line, SEPARATOR);
    out_speed(&line, s->bytes_per_second, text);
  } else {
    if (s->completed > 0)
      out_format(&line, s->completed == 1 ? text->download_complete : text->downloads_complete, (int)s->completed);
    if (s->completed > 0 && s->uploads_completed > 0) out_text(&line, SEPARATOR);
    if (s->uploads_completed > 0)
      out_format(&line, s->uploads_completed == 1 ? text->file_received : text->files_received,
                 (int)s->uploads_completed);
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
  TextOut o = text_out(shortened, sizeof shortened);
  out_span(&o, name, utf8_whole_prefix(name, name_len, bytes));
  out_text(&o, ELLIPSIS);
  return format_line(out, cap, s, shortened, text, length);
}

// Shortens the one file's (non-empty) name until the line fits; false when even "…" alone does not.
bool fit_name(char* out, size_t cap, const TransferSummary* s, const char* name, const UiText* text,
              const nk_user_font* font, float max_width, size_t* length) {
  const size_t name_len = strlen(name);
  size_t most = NAME_SIZE - sizeof ELLIPSIS;     // room for the kept bytes beside "…" and the NUL
  if (most > name_len - 1) most = name_len - 1;  // always shorter than the whole name
  size_t len = 0;
  if (!format_shortened(out, cap, s, name, name_len, 0, text, &len) ||
      !nk_ferry_text_fits(font, out, (int)len, max_width))
    return false;
  const size_t kept = most_that_fits(0, most, [&](size_t bytes) {
    return format_shortened(out, cap, s, name, name_len, bytes, text, &len) &&
           nk_ferry_text_fits(font, out, (int)len, max_width);
  });
  format_shortened(out, cap, s, name, name_len, kept, text, length);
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
