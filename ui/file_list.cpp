#include "ui/file_list.h"

#include <stdlib.h>
#include <string.h>

#include "platform/utf16.h"

namespace {

// Units of the NUL-terminated string at `text`, or -1 when no NUL comes before `limit`.
long bounded_units(const char16_t* text, size_t limit) {
  for (size_t i = 0; i < limit; i++) {
    if (text[i] == 0) return (long)i;
  }
  return -1;
}

// Appends prefix (+ backslash + name when name is given) as one UTF-8 path; both parts whole or
// the path not at all. 0 when added or skipped (no UTF-8 form), -1 when the list takes no more
// (full, or memory short).
int append_utf16_path(ShareSession* session, const char16_t* prefix, size_t prefix_units, const char16_t* name,
                      size_t name_units) {
  long prefix_bytes = utf8_length(prefix, prefix_units);
  long name_bytes = name ? utf8_length(name, name_units) : 0;
  if (prefix_bytes < 0 || name_bytes < 0) return 0;
  size_t size = (size_t)prefix_bytes + (name ? 1 + (size_t)name_bytes : 0) + 1;
  char* path = (char*)malloc(size);
  if (!path) return -1;
  size_t at = utf16_to_utf8(prefix, prefix_units, path);
  if (name) {
    path[at++] = '\\';
    at += utf16_to_utf8(name, name_units, path + at);
  }
  path[at] = '\0';
  const int added = session_add_path(session, path);
  free(path);
  return added;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

const char FILE_SCHEME[] = "file://";
const size_t FILE_SCHEME_LENGTH = sizeof FILE_SCHEME - 1;

// One line of a URI list, decoded in place and appended when something usable remains. 0 when
// added or skipped, -1 when the list takes no more (full, or memory short).
int read_uri_line(ShareSession* session, char* line) {
  bool uri = strncmp(line, FILE_SCHEME, FILE_SCHEME_LENGTH) == 0;
  if (uri) line += FILE_SCHEME_LENGTH;
  if (*line == '\0') return 0;
  // In a URI a "+" is a literal plus; only form encoding turns it into a space.
  size_t length = percent_decode(line, line, !uri);
  if (length != strlen(line)) return 0;  // a "%00": no path holds a NUL byte
  // "file:///C:/x" names C:/x; the slash only separates the empty host from the path.
  if (uri && line[0] == '/' && is_drive_letter(line[1]) && line[2] == ':') line++;
  if (*line == '\0') return 0;
  return session_add_path(session, line);
}

}  // namespace

void append_dialog_selection(ShareSession* session, const char16_t* buffer, size_t units) {
  long first = bounded_units(buffer, units);
  if (first <= 0) return;
  size_t next_at = (size_t)first + 1;
  long next = next_at < units ? bounded_units(buffer + next_at, units - next_at) : 0;
  if (next <= 0) {
    // One file: the first string is its full path. Nothing follows it, so a full list needs no stop.
    append_utf16_path(session, buffer, (size_t)first, nullptr, 0);
    return;
  }
  // Several files: a folder, then names until an empty string or until the list takes no more.
  while (next > 0) {
    if (append_utf16_path(session, buffer, (size_t)first, buffer + next_at, (size_t)next) != 0) return;
    next_at += (size_t)next + 1;
    next = next_at < units ? bounded_units(buffer + next_at, units - next_at) : 0;
  }
}

void read_uri_list(ShareSession* session, char* text) {
  char* at = text;
  while (*at != '\0') {
    while (*at == '\r' || *at == '\n') at++;
    if (*at == '\0') break;
    char* line = at;
    while (*at != '\0' && *at != '\r' && *at != '\n') at++;
    if (*at != '\0') *at++ = '\0';
    if (read_uri_line(session, line) != 0) return;
  }
}

size_t percent_decode(char* destination, const char* source, bool plus_is_space) {
  size_t out = 0;
  size_t in = 0;
  while (source[in] != '\0') {
    int high = source[in] == '%' ? hex_value(source[in + 1]) : -1;
    int low = high >= 0 ? hex_value(source[in + 2]) : -1;
    if (low >= 0) {
      destination[out++] = (char)(high * 16 + low);
      in += 3;
    } else {
      destination[out++] = plus_is_space && source[in] == '+' ? ' ' : source[in];
      in++;
    }
  }
  destination[out] = '\0';
  return out;
}
