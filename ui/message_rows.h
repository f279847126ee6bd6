// The serving screen's two rows of texts, under the receive row: a field for a text to the phone
// with SEND beside it, and the phone's newest text on one line with COPY and, when it is exactly
// one web link, OPEN. Main thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "core/texts.h"
#include "toolkit/nk.h"
#include "ui/web_link.h"

const float MESSAGE_ROW_HEIGHT = 30;  // each of the two rows, at scale 1
const int64_t COPIED_SHOWN_MS = 2000;
const size_t PHONE_LINE_SIZE = 480;  // bytes of the phone's text kept for its one line

// What the rows keep from frame to frame; owned by the window's loop. All of it is zero (and
// copied_ms and open_failed_ms -1) after message_rows_init.
struct MessageRows {
  nk_text_edit field;  // the text for the phone; the toolkit's field holds MESSAGE_LIMIT bytes
  uint32_t phone_id;   // the id of the phone's text shown; 0 while none has come
  char* phone_text;    // its heap copy, NUL-terminated, phone_length bytes before the NUL
  size_t phone_length;
  char phone_line[PHONE_LINE_SIZE];  // its start with control characters and line breaks as spaces
  bool phone_line_cut;               // the line holds only the text's start
  char link[WEB_LINK_MAX];           // the web link it is (ui/web_link.h), or ""
  int64_t copied_ms;                 // when COPY last put it on the clipboard (or failed to); -1 for never
  bool copy_failed;                  // the last COPY found the clipboard held by another program
  int64_t open_failed_ms;            // when OPEN last found no browser to start; -1 for never
  // Puts text on the clipboard and tells whether it is there; null: the context's copy callback,
  // which cannot tell. The window gives the backend's.
  bool (*put_on_clipboard)(const char* text, int length);
};

void message_rows_init(MessageRows* rows);
// Frees the phone's text; the record is as message_rows_init leaves it.
void message_rows_free(MessageRows* rows);

// Opens `url` (a link web_link_from_text gave) in the default browser; false when no browser
// could be started. Declared for the rows and defined by the Windows window (tests give their own).
bool open_web_link(const char* url);

// The two rows, each MESSAGE_ROW_HEIGHT at `scale`. SEND (or Enter in the field) puts a non-empty
// field into the session's texts for the phone and empties it; COPY hands the whole phone's
// text to put_on_clipboard (or the context's clipboard callback), and the row says that it was
// copied, or that the clipboard was busy, until COPIED_SHOWN_MS after `now_ms`; OPEN calls open_web_link, and
// when that fails the row says so for as long. The phone's
// text is copied out of the shelf only when its newest id changes.
void draw_message_rows(nk_context* ctx, MessageRows* rows, ShareSession* session, const UiText* text, float scale,
                       int64_t now_ms);
