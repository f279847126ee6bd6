// The serving screen's status line: what the server is sending or receiving, or how many
// downloads and uploads it has completed, in the window's language. Pure functions: no toolkit
// state, no OS.
#pragma once
#include <stddef.h>

#include "core/texts.h"
#include "core/transfers.h"
#include "toolkit/nk.h"

const size_t TRANSFER_STATUS_SIZE = 512;  // the screen's buffer for the line and its NUL

// Writes the line for `s` into `out` (`cap` bytes, NUL-terminated when cap > 0) and returns its
// length in bytes. What runs now is told first, an upload before a download (the taskbar button
// goes on showing the downloads): "Receiving foto.jpg · 45%" while one upload runs (upload_name
// names it), "Receiving 2 files · 45%" while several run; else "Sending foto.jpg · 45% · 12.3 MB/s"
// while one download runs (file_name names its file), "Sending 2 downloads · 45% · 12.3 MB/s"
// while several run. When nothing runs, what completed: "3 downloads complete · 2 files received",
// either part alone when the other count is 0, and "" when nothing happened. A null name reads as
// empty. Percent is floor(done * 100 / total), 100 for an empty total; speed reads in MB/s (10^6
// bytes) with one decimal, below 1 MB/s in whole kB/s. A line longer than `cap` allows is cut at a
// whole UTF-8 character.
size_t format_transfer_status(char* out, size_t cap, const TransferSummary* s, const char* file_name,
                              const char* upload_name, const UiText* text);

// The same line no wider than `max_width` as `font` measures it (a null font measures nothing
// as too wide). When it is too wide, the name in it keeps as many whole characters as fit and
// ends in "…", so that the percent and speed stay whole; when even "…" alone leaves it too wide,
// or there is no name to shorten, the line's end is cut at a whole character.
size_t fit_transfer_status(char* out, size_t cap, const TransferSummary* s, const char* file_name,
                           const char* upload_name, const UiText* text, const nk_user_font* font, float max_width);
