// The page's "download all" button: a link to the archive of every file, with its size.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "core/texts.h"

const int ARCHIVE_BUTTON_SIZE = 512;

// A size as the page shows it: whole kB below 1 MB, else MB or (from 1,000 MB) GB with one decimal
// after the text's decimal mark; 10^3 steps. Returns the length (< cap).
size_t format_page_size(char* out, size_t cap, int64_t bytes, const UiText* text);
// The button for the session's files as they stand, in the text's language, or "" (length 0) when
// fewer than two files are there to download. Returns the length (< cap).
size_t build_archive_button(char* out, size_t cap, const ShareSession* session, const UiText* text);
