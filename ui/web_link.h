// Whether a text from the phone is one web link the PC may open in its browser: the only text
// the window ever hands to the shell, so the test is strict and the link it gives is plain ASCII
// that no handler's command line can read as more than one address. Pure; any thread.
#pragma once
#include <stddef.h>

const size_t WEB_LINK_MAX = 2048;  // bytes of the link handed on, NUL included

// True when bytes[0, len), less ASCII white space around it, is exactly one http:// or https://
// link (the scheme in any case) with a host, and no white space or control character inside.
// Then `out` (cap bytes, at most WEB_LINK_MAX used) holds it as ASCII: the scheme in lower case,
// and every byte outside a safe set (non-ASCII, '"', '<', '>', '\\', '^', '`', '{', '|', '}',
// and '%' not starting an escape) as %XX. False, with `out` empty when cap > 0, for anything
// else, and for a link that would not fit.
bool web_link_from_text(const char* bytes, size_t len, char* out, size_t cap);
