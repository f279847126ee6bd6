// The words of the list of shared files beyond a row's path and size: the folder that tells two
// files of one name apart, how often a file was taken, the line that says what the last change
// did while serving, and the countdown before the session ends by itself. Pure functions: no
// toolkit state, no OS. Every writer returns the length written (< cap, NUL-terminated; cap must
// be above 0), cut at a whole character when the buffer is short.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "core/texts.h"
#include "toolkit/nk.h"

const size_t LIST_WORDS_SIZE = 512;  // any of these lines, and a NUL

// The name of the folder entry `index` comes from ("Vacaciones" for C:\Fotos\Vacaciones\foto.jpg)
// when another listed entry has the same file name (letters compared regardless of ASCII case,
// as Windows compares them); "" when no other listed entry shares it, or for an entry not listed.
size_t twin_folder(const ShareSession* session, int index, char* out, size_t cap);

// "" for a file never taken, "✓" for one taken once, "2×" and up for more.
size_t taken_mark(int32_t taken, char* out, size_t cap);
// A taken mark as taken_mark writes it, said in words for a screen reader ("taken once", "taken 2
// times") into out; 0 (out empty) when `mark` is no such mark. Its length (< cap).
size_t taken_words(const char* mark, const UiText* text, char* out, size_t cap);

// What an addition while serving did: "2 added: foto.jpg, informe.pdf" ("Added: foto.jpg" for one), with the list
// note's
// ", 3 left out: the list holds 32" after it when something was left out. `names` holds the file
// names added, each NUL-terminated, `count` of them. No wider than `max_width`: the names give way
// first, ending in "…".
size_t added_line(char* out, size_t cap, const char* const* names, int count, int32_t left_out, const UiText* text,
                  const nk_user_font* font, float max_width);

// "Removed: x.pdf", the name cut at a whole character with "…" when the line is wider than `max_width`.
size_t removed_line(char* out, size_t cap, const char* name, const UiText* text, const nk_user_font* font,
                    float max_width);

// Whole seconds left until `end_ms`, counted up: 10 at the countdown's start, 1 in its last second.
int seconds_left(int64_t end_ms, int64_t now_ms);
