/*
 * Finds a path's last component in one scan, editing the string in place.
 */
#include <string.h>

#include "platform/files.h"

namespace {
bool is_separator(char c) { return c == '/' || c == '\\'; }
}  // namespace

const char* base_name(char* path) {
  if (path[0] == '\0') return ".";
  char* rest = path;
  if (path[1] == ':') {
    rest = path + 2;
    if (*rest == '\0') return ".";
  }
  char* candidate = rest;
  for (char* p = rest; *p;) {
    if (!is_separator(*p)) {
      p++;
      continue;
    }
    char* run = p;
    while (is_separator(*p)) p++;
    if (*p) {
      candidate = p;
    } else {
      // Zeroing a trailing run ends the name there: "a/b//" becomes "a/b" and gives "b".
      memset(run, 0, (size_t)(p - run));
    }
  }
  return *candidate ? candidate : "/";
}
