/*
 * Detects a frame that draws the same as the one before by comparing it with a heap copy, which
 * grows as needed and is reused.
 */
#include "ui/last_frame.h"

#include <stdlib.h>
#include <string.h>

bool last_frame_changed(LastFrame* last, const nk_context* ctx) {
  const unsigned char* bytes = ctx->memory.memory;
  const size_t size = bytes ? ctx->memory.allocated : 0;
  if (last->kept && last->size == size && (size == 0 || memcmp(last->bytes, bytes, size) == 0)) return false;
  // Cleared before the block may grow: if realloc fails, the old block stays owned but its
  // commands no longer count as kept.
  last->kept = false;
  if (size > last->capacity) {
    unsigned char* grown = (unsigned char*)realloc(last->bytes, size);
    if (!grown) return true;
    last->bytes = grown;
    last->capacity = size;
  }
  if (size > 0) memcpy(last->bytes, bytes, size);
  last->size = size;
  last->kept = true;
  return true;
}

void last_frame_forget(LastFrame* last) { last->kept = false; }

void last_frame_free(LastFrame* last) {
  free(last->bytes);
  *last = LastFrame{nullptr, 0, 0, false};
}
