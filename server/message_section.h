// The page's part of the texts passed both ways: the PC's texts, which arrive live over
// "/events" (the page's stream, server/page_session.h, hands them over), each with COPY; and on the keyed page the box
// through which the phone sends a text to the PC. Self-contained (their own style and script); words from `text`,
// HTML-escaped.
#pragma once
#include <stddef.h>

#include "core/texts.h"

const int MESSAGE_LIST_SECTION_SIZE = 8192;  // the PC's texts' section and a NUL
const int MESSAGE_SEND_BOX_SIZE = 4096;      // the phone's text box and a NUL

// The section of the PC's texts, hidden until the first arrives; newest first, the last
// MESSAGES_KEPT of them. A text reaches the page only as text nodes: its http(s) links become links
// that open in a new tab, nothing else in it is markup. COPY selects a read-only text area and
// copies it with execCommand (navigator.clipboard is missing on a plain-http page), and says so;
// where even that fails, the text is left selected and the note says to copy it. Returns the
// length (< cap); cut at a whole character when it does not fit.
size_t build_message_list_section(char* out, size_t cap, const UiText* text);
// The keyed page's box and SEND: "POST <page>/text" with the text; a text over MESSAGE_LIMIT bytes
// of UTF-8 is not sent, and the box says so. Returns the length (< cap).
size_t build_message_send_box(char* out, size_t cap, const UiText* text);
