// The page's "download all" button: a link to the archive of every file, with its size.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "core/texts.h"

const int ARCHIVE_BUTTON_SIZE = 512;

// The button for the session's listed files as they stand, in the text's language, or "" (length
// 0) when fewer than two files are there to download. Returns the length (< cap). Its path
// ("/all/<name>") follows `link_base` ("" or "/r/<key>") and carries the session's stamp.
size_t build_archive_button(char* out, size_t cap, const ShareSession* session, const UiText* text,
                            const char* link_base = "");
