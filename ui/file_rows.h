// The words of the idle screen's list: each row's name (core/byte_size.h writes its size), and
// the line under the list that tells what the last addition took and left out. Pure functions:
// no toolkit state, no OS. Every writer returns the length written (< cap, NUL-terminated; cap
// must be above 0), a line too long for the buffer cut at a whole character.
#pragma once
#include <stddef.h>

#include "core/session.h"
#include "core/texts.h"
#include "toolkit/nk.h"

const size_t FILE_ROW_TEXT_SIZE = 512;  // a row's name, the size or the note line, and a NUL

// The path whole when `font` measures it no wider than `max_width`; else its longest end that
// fits after "…", cut at a whole UTF-8 character ("…\Fotos\playa.jpg"), so that the file's name
// shows whole whenever it can. "…" alone when not even its last character fits. Its invisible
// characters are shown as marks (core/visible_text.h), the last FILE_ROW_TEXT_SIZE bytes of it at
// most.
size_t fit_path_tail(char* out, size_t cap, const char* path, const nk_user_font* font, float max_width);

// The note's line: "12 added from Fotos" (or "12 added" without one folder), followed by
// ", 3 left out: the list holds 32" when something was left out; "" without a note. No wider
// than `max_width`: the folder's name (its invisible characters shown as marks) gives way first,
// keeping its first characters and "…", then the line's end.
size_t fit_list_note(char* out, size_t cap, const ListNote* note, const UiText* text, const nk_user_font* font,
                     float max_width);
