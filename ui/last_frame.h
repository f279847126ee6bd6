// The commands of the last frame the window rendered. The frame loop builds a frame every 20 ms,
// but one that draws exactly what the last rendered frame drew is neither rendered nor presented:
// the back buffer already holds it, and WM_PAINT shows it from there. Main thread only.
#pragma once
#include <stddef.h>

#include "toolkit/nk.h"

// A heap copy of a frame's command memory; all zero is a record that has kept nothing.
struct LastFrame {
  unsigned char* bytes;
  size_t size;      // bytes kept
  size_t capacity;  // bytes the block holds
  bool kept;        // false: the next frame is rendered whatever it draws
};

// Whether the commands built in `ctx` differ from the kept ones (or none are kept); when they
// differ they are kept in their place. The comparison is of the toolkit's command memory, byte
// for byte: the toolkit writes the same bytes for the same drawing. When the copy cannot be
// allocated nothing is kept, and every frame counts as changed.
bool last_frame_changed(LastFrame* last, const nk_context* ctx);

// Makes the next frame count as changed: after a new back buffer or a new font.
void last_frame_forget(LastFrame* last);

// Frees the copy; the record is all zero again.
void last_frame_free(LastFrame* last);
