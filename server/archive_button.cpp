/*
 * Writes the HTML link that downloads all files as one archive. A ZipSource is made just to learn
 * the file count, the archive's name and its exact total size, then freed before the markup is
 * written. Whatever fails, the caller gets an empty string and length 0.
 */
#include "server/archive_button.h"

#include <stdio.h>
#include <stdlib.h>

#include "core/byte_size.h"
#include "core/text_out.h"
#include "server/zip_source.h"

size_t build_archive_button(char* out, size_t cap, const ShareSession* session, const UiText* text,
                            const char* link_base) {
  out[0] = '\0';
  if (session_listed_count(session) < 2) return 0;
  ZipSource* zip = zip_source_make(session, false);
  // Checked again because the source's own count, not the session's, is what the button shows.
  if (!zip || zip->count < 2) {
    zip_source_free(zip);
    return 0;
  }
  // Three bytes per name byte, the worst case when each is escaped.
  char name[ARCHIVE_NAME_SIZE], href[ARCHIVE_NAME_SIZE * 3];
  archive_name(name, zip->count, text);
  size_t h = 0;
  for (const unsigned char* p = (const unsigned char*)name; *p && h + 4 <= sizeof href; p++) {
    bool plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '.' ||
                 *p == '-' || *p == '_';
    // A space becomes %20; a two-byte UTF-8 letter becomes two escapes, such as %C3%A9.
    h += (size_t)(plain ? snprintf(href + h, 2, "%c", *p) : snprintf(href + h, 4, "%%%02X", *p));
  }
  href[h] = '\0';
  const int64_t total = zip->layout.total;
  const int count = zip->count;
  zip_source_free(zip);
  // The texts are the program's own: nothing in them needs escaping.
  TextOut button = text_out(out, cap);
  out_format(&button, "<a href='%s/all/%s", link_base, href);
  if (session->page_stamp[0] != '\0') out_format(&button, "?s=%s", session->page_stamp);
  out_text(&button, "' class='btn btn-download btn-all' aria-label='");
  // Its accessible name says the count and the size in one phrase: "Download all 12 files, 45.3 MB".
  out_format(&button, text->archive_button, count);
  out_text(&button, ", ");
  out_byte_size(&button, total, text);
  out_text(&button, "'>");
  out_format(&button, text->archive_button, count);
  out_text(&button, " <span class='size'>");
  out_byte_size(&button, total, text);
  out_text(&button, "</span></a>");
  if (button.cut) {  // half a button is no button
    out[0] = '\0';
    return 0;
  }
  return button.len;
}
