#include "server/archive_button.h"

#include <stdio.h>
#include <stdlib.h>

#include "server/zip_source.h"

namespace {
const int64_t KB = 1000, MB = 1000 * KB, GB = 1000 * MB;
}  // namespace

size_t format_page_size(char* out, size_t cap, int64_t bytes, const UiText* text) {
  int n;
  if (bytes < MB) {
    n = snprintf(out, cap, "%lld kB", (long long)(bytes / KB));
  } else {
    const int64_t unit = bytes < 1000 * MB ? MB : GB;
    const int64_t tenths = bytes / (unit / 10);
    n = snprintf(out, cap, "%lld%s%d %s", (long long)(tenths / 10), text->decimal_mark, (int)(tenths % 10),
                 unit == MB ? "MB" : "GB");
  }
  if (n < 0) n = 0;
  return (size_t)n < cap ? (size_t)n : cap - 1;
}

size_t build_archive_button(char* out, size_t cap, const ShareSession* session, const UiText* text) {
  out[0] = '\0';
  if (session->file_count < 2) return 0;
  ZipSource* zip = zip_source_make(session, false);
  if (!zip || zip->count < 2) {
    zip_source_free(zip);
    return 0;
  }
  char name[ARCHIVE_NAME_SIZE], href[ARCHIVE_NAME_SIZE * 3], label[ARCHIVE_NAME_SIZE], size[32];
  archive_name(name, zip->count, text);
  size_t h = 0;
  for (const unsigned char* p = (const unsigned char*)name; *p && h + 4 <= sizeof href; p++) {
    bool plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '.' ||
                 *p == '-' || *p == '_';
    h += (size_t)(plain ? snprintf(href + h, 2, "%c", *p) : snprintf(href + h, 4, "%%%02X", *p));
  }
  href[h] = '\0';
  snprintf(label, sizeof label, text->archive_button, zip->count);
  format_page_size(size, sizeof size, zip->layout.total, text);
  zip_source_free(zip);
  // The texts are the program's own: nothing in them needs escaping.
  int n = snprintf(out, cap, "<a href='/all/%s' class='btn btn-download btn-all'>%s <span class='size'>%s</span></a>",
                   href, label, size);
  if (n < 0 || (size_t)n >= cap) {
    out[0] = '\0';
    return 0;
  }
  return (size_t)n;
}
