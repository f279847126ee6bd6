/*
 * Draws the private check box and picks the texts that go with it; the session holds the switch
 * itself, the view only what was last told. A click goes through switch_private, which may leave a
 * refusal for private_line. private_line also turns a changed code epoch into the deadline
 * private_next_change_ms reads, so call it first.
 */
#include "ui/private_share.h"

#include "core/text_out.h"
#include "ui/window_scale.h"

void private_view_init(PrivateShareView* view) {
  view->refused = false;
  view->code_epoch_seen = 0;
  view->new_code_until_ms = -1;
}

bool switch_private(ShareSession* session, bool on, PrivateShareView* view) {
  char key[RECEIVE_KEY_SIZE];
  session_read_code(session, key, nullptr);
  // Unticking needs no code and clears an earlier refusal.
  view->refused = on && key[0] == '\0';
  if (view->refused) return false;
  session_set_private(session, on);
  return true;
}

const char* private_typed_address(ShareSession* session, const UiText* text, const char* url, const char* shown,
                                  char* out, size_t cap) {
  if (session->private_share.load() == 0) return shown;
  char pin[PIN_SIZE];
  session_read_code(session, nullptr, pin);
  TextOut o = text_out(out, cap);
  out_text(&o, url);
  out_text(&o, "  ");
  out_format(&o, text->private_pin, pin);
  return out;
}

const char* private_line(ShareSession* session, const UiText* text, PrivateShareView* view, int64_t now_ms) {
  const uint32_t epoch = session->code_epoch.load();
  if (epoch != view->code_epoch_seen) {
    view->code_epoch_seen = epoch;
    // Seen at 5000, the line shows through 34999 and is gone at 35000; another epoch restarts the
    // time.
    view->new_code_until_ms = now_ms + NEW_CODE_SHOWN_MS;
  }
  // A refusal hides the new code's line, whose time still runs.
  if (view->refused) return text->private_no_key;
  if (view->new_code_until_ms >= 0 && now_ms < view->new_code_until_ms) return text->private_new_code;
  view->new_code_until_ms = -1;
  return nullptr;
}

int64_t private_next_change_ms(const PrivateShareView* view, int64_t now_ms) {
  return view->new_code_until_ms > now_ms ? view->new_code_until_ms : -1;
}

void draw_private_row(nk_context* ctx, ShareSession* session, const UiText* text, float scale, PrivateShareView* view) {
  // Read afresh each frame, so a refused tick does not stick.
  nk_bool on = session->private_share.load() != 0;
  nk_layout_row_dynamic(ctx, scaled(PRIVATE_ROW_HEIGHT, scale), 1);
  if (nk_checkbox_label(ctx, text->private_share, &on)) switch_private(session, on != 0, view);
}
