// The open page's hold on its session: the one stream of events it keeps ("/events", with the
// page's stamp and list version), through which it hears the PC's texts (handed to the texts'
// section), that the list changed (it fetches itself again and swaps the file list's and the
// archive button's containers, keeping thumbnails already shown, then fires 'filelist' on the
// document) and that the session ended (its buttons give way to the session-ended line; a stream
// refused with 410 means the same). A hidden page closes the stream and opens it again when shown,
// learning then what it missed. The end-session link asks first, in a dialog of the page's own.
// Self-contained (its own style and script); words from `text`, HTML-escaped.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/texts.h"

const int PAGE_SESSION_SIZE = 8192;  // the script, its style and a NUL

// The script for a page of the session stamped `stamp` ("" for none: its stream carries none),
// built from the list at `list_version`. Returns the length (< cap); cut at a whole character
// when it does not fit.
size_t build_page_session(char* out, size_t cap, const UiText* text, const char* stamp, uint32_t list_version);
