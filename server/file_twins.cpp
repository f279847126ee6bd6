#include "server/file_twins.h"

#include <stdint.h>
#include <string.h>

namespace {
bool is_separator(char c) { return c == '/' || c == '\\'; }

// The next character of text[0, len) at *at, moved past it; a byte that starts no well-formed
// sequence stands for itself.
uint32_t next_character(const char* text, size_t len, size_t* at) {
  const unsigned char* p = (const unsigned char*)text + *at;
  const size_t left = len - *at;
  const int follow = p[0] >= 0xF0 ? 3 : p[0] >= 0xE0 ? 2 : p[0] >= 0xC0 ? 1 : 0;
  uint32_t c = follow == 0 ? p[0] : p[0] & (0x3F >> follow);
  if (follow == 0 || (size_t)follow >= left) {
    *at += 1;
    return p[0];
  }
  for (int k = 1; k <= follow; k++) {
    if ((p[k] & 0xC0) != 0x80) {
      *at += 1;
      return p[0];
    }
    c = c << 6 | (p[k] & 0x3F);
  }
  *at += (size_t)follow + 1;
  return c;
}

uint32_t fold_case(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // Pairs run capital then small, on even code points outside these two runs, odd ones inside.
    const bool odd_capitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return (c % 2 == 1) == odd_capitals ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Where a path's base name starts (after its last separator) and where its folder ends (before
// the separators in front of the name).
void split_path(const char* path, size_t len, size_t* name_at, size_t* folder_len) {
  size_t n = len;
  while (n > 0 && !is_separator(path[n - 1])) n--;
  *name_at = n;
  while (n > 0 && is_separator(path[n - 1])) n--;
  *folder_len = n;
}

// Where the last `parts` components of folder[0, len) start; 0 when it has no more than that.
size_t tail_start(const char* folder, size_t len, int parts) {
  size_t at = len;
  for (int k = 0; k < parts && at > 0; k++) {
    while (at > 0 && !is_separator(folder[at - 1])) at--;
    if (k + 1 < parts)
      while (at > 0 && is_separator(folder[at - 1])) at--;
  }
  return at;
}

// Whether two stretches of folder are the same but for case and which separator they use.
bool same_folder_text(const char* a, size_t a_len, const char* b, size_t b_len) {
  size_t i = 0, j = 0;
  while (i < a_len && j < b_len) {
    uint32_t x = next_character(a, a_len, &i), y = next_character(b, b_len, &j);
    if (x == '\\') x = '/';
    if (y == '\\') y = '/';
    if (fold_case(x) != fold_case(y)) return false;
  }
  return i == a_len && j == b_len;
}

// How many of its last components a folder must show to differ from another; -1 when no tail
// of it does (the same folder, or the other's is longer and ends with all of this one).
int parts_that_differ(const char* a, size_t a_len, const char* b, size_t b_len) {
  for (int parts = 1;; parts++) {
    const size_t at = tail_start(a, a_len, parts), bt = tail_start(b, b_len, parts);
    if (!same_folder_text(a + at, a_len - at, b + bt, b_len - bt)) return parts;
    if (at == 0) return -1;
    if (bt == 0) return parts + 1;  // this one goes on where the other has ended
  }
}
}  // namespace

bool same_name_but_case(const char* a, size_t a_len, const char* b, size_t b_len) {
  size_t i = 0, j = 0;
  while (i < a_len && j < b_len)
    if (fold_case(next_character(a, a_len, &i)) != fold_case(next_character(b, b_len, &j))) return false;
  return i == a_len && j == b_len;
}

size_t twin_folder(const char* const* paths, int count, int i, char* out, size_t cap) {
  if (cap == 0) return 0;
  out[0] = '\0';
  const char* path = paths[i];
  if (!path) return 0;
  size_t name_at, folder_len;
  split_path(path, strlen(path), &name_at, &folder_len);
  bool twin = false;
  int parts = 1;
  for (int j = 0; j < count; j++) {
    if (j == i || !paths[j]) continue;
    const char* other = paths[j];
    size_t other_name_at, other_folder_len;
    const size_t other_len = strlen(other);
    split_path(other, other_len, &other_name_at, &other_folder_len);
    if (!same_name_but_case(path + name_at, strlen(path) - name_at, other + other_name_at, other_len - other_name_at))
      continue;
    twin = true;
    const int needed = parts_that_differ(path, folder_len, other, other_folder_len);
    if (needed < 0 || needed > parts) parts = needed < 0 ? 1 << 20 : needed;
  }
  if (!twin || folder_len == 0) return 0;
  size_t from = tail_start(path, folder_len, parts);
  // Too long for the row: its end, which tells it apart, from a character's start.
  while (folder_len - from > cap - 1 || (from < folder_len && ((unsigned char)path[from] & 0xC0) == 0x80)) from++;
  memcpy(out, path + from, folder_len - from);
  out[folder_len - from] = '\0';
  return folder_len - from;
}
