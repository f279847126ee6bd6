// Sizes and speeds as the window and the page show them, in the language's words.
#pragma once
#include <stdint.h>

#include "core/text_out.h"
#include "core/texts.h"

// A size in decimal units (10^3, 10^6, 10^9 bytes): "532 B", "850 kB" (whole, rounded down),
// "12,3 MB" and "1,5 GB" (one decimal, rounded down, with `text`'s decimal mark); nothing for a
// size below 0 (unknown). The page's text (web_text) and the window's (desktop_text) both serve.
void out_byte_size(TextOut* out, int64_t bytes, const UiText* text);
// A speed in the same units: "850 kB/s" below 1 MB/s (so "0 kB/s" for anything slower than
// 1 kB/s, and for a speed below 0), "12,3 MB/s" above, never in GB/s.
void out_speed(TextOut* out, int64_t bytes_per_second, const UiText* text);
