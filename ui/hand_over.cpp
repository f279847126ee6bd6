/*
 * Packs file paths into one tagged block of bytes and unpacks it again. Both directions walk the
 * block with an offset that starts just past the tag's NUL, and the reader checks each path before
 * it stores a pointer to it.
 */
#include "ui/hand_over.h"

#include <string.h>

#include "platform/utf16.h"

long hand_over_write(char* out, size_t size, const char* const* paths, int count) {
  if (count < 1 || count > HAND_OVER_PATHS_MAX) return -1;
  size_t at = sizeof HAND_OVER_TAG;
  if (at > size) return -1;
  memcpy(out, HAND_OVER_TAG, at);
  for (int i = 0; i < count; i++) {
    const size_t length = strlen(paths[i]) + 1;
    // `at` never exceeds `size`, so the subtraction cannot wrap; a length of 1 is a bare NUL.
    if (length == 1 || length > size - at) return -1;
    memcpy(out + at, paths[i], length);
    at += length;
  }
  return (long)at;
}

int hand_over_read(const char* data, size_t length, const char** paths, int capacity) {
  if (!data || length > HAND_OVER_SIZE || length < sizeof HAND_OVER_TAG) return -1;
  if (memcmp(data, HAND_OVER_TAG, sizeof HAND_OVER_TAG) != 0) return -1;
  if (capacity > HAND_OVER_PATHS_MAX) capacity = HAND_OVER_PATHS_MAX;
  int count = 0;
  size_t at = sizeof HAND_OVER_TAG;
  while (at < length) {
    const char* end = (const char*)memchr(data + at, '\0', length - at);
    if (!end || end == data + at || count >= capacity) return -1;
    const size_t path_length = (size_t)(end - (data + at));
    if (utf16_length(data + at, path_length) < 0) return -1;
    // Points into `data`, which must outlive the use of `paths`.
    paths[count++] = data + at;
    at += path_length + 1;
  }
  return count > 0 ? count : -1;
}
