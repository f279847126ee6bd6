#include "ui/message_rows.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/message_shelf.h"
#include "ui/text_fit.h"
#include "ui/window_scale.h"
#include "ui/window_style.h"

static_assert(NK_TEXTEDIT_MAX_BYTES == MESSAGE_LIMIT + 1, "the field holds one whole text and its NUL");

namespace {

const float LEAST_BUTTON_WIDTH = 56;  // COPY and OPEN stay easy to hit whatever their words
const float BUTTON_MARGIN = 8;        // beyond the label and the button's own padding
const size_t SHOWN_LINE_SIZE = 512;   // the words before the text, the line, and the ellipsis

bool is_line_break_or_control(nk_rune rune) {
  return rune < 0x20 || rune == 0x7F || (rune >= 0x80 && rune < 0xA0) || rune == 0x2028 || rune == 0x2029;
}

// The start of the text as one line into rows->phone_line, cut at a whole character.
// White space around it is left out: a line shows only what fits.
void make_phone_line(MessageRows* rows) {
  const char* text = rows->phone_text;
  int len = (int)rows->phone_length;
  int at = 0;
  while (at < len && strchr(" \t\r\n\f\v", text[at])) at++;
  while (len > at && strchr(" \t\r\n\f\v", text[len - 1])) len--;
  size_t n = 0;
  while (at < len) {
    nk_rune rune;
    const int glyph = nk_utf_decode(text + at, &rune, len - at);
    const bool space = is_line_break_or_control(rune);
    const size_t bytes = space ? 1 : (size_t)glyph;
    if (n + bytes >= sizeof rows->phone_line) break;
    if (space)
      rows->phone_line[n] = ' ';
    else
      memcpy(rows->phone_line + n, text + at, bytes);
    n += bytes;
    at += glyph;
  }
  rows->phone_line[n] = '\0';
  rows->phone_line_cut = at < len;
}

// The phone's newest text, copied out of the shelf once each time a newer one comes.
void take_newest(MessageRows* rows, ShareSession* session) {
  if (message_shelf_newest(&session->messages, MESSAGE_FROM_PHONE) == rows->phone_id) return;
  char* bytes = nullptr;
  size_t length = 0;
  const uint32_t id = message_shelf_copy_newest(&session->messages, MESSAGE_FROM_PHONE, &bytes, &length);
  if (id != 0 && !bytes) return;  // memory is short: asked again next frame
  free(rows->phone_text);
  rows->phone_text = bytes;
  rows->phone_length = bytes ? length : 0;
  rows->phone_id = id;
  rows->copied_ms = -1;
  rows->open_failed_ms = -1;
  make_phone_line(rows);
  if (!bytes || !web_link_from_text(bytes, length, rows->link, sizeof rows->link)) rows->link[0] = '\0';
}

float button_width(const nk_context* ctx, const char* label, float scale) {
  const nk_style_button& b = ctx->style.button;
  const float needs = nk_ferry_text_width(ctx->style.font, label, (int)strlen(label)) + 2 * b.padding.x + b.border +
                      2 * b.rounding + scaled(BUTTON_MARGIN, scale);
  const float least = scaled(LEAST_BUTTON_WIDTH, scale);
  return needs > least ? needs : least;
}

// The row's width for `columns` cells: the window less its padding and the spacing between them.
float row_width(const nk_context* ctx, int columns, float scale) {
  const nk_style_window& w = ctx->style.window;
  return scaled_px(WINDOW_WIDTH, scale) - 2 * w.padding.x - (float)(columns - 1) * w.spacing.x;
}

// The toolkit's field has no placeholder: the words are drawn where its text would start.
void draw_placeholder(nk_context* ctx, struct nk_rect field, const char* words) {
  const nk_style_edit& e = ctx->style.edit;
  const nk_user_font* font = ctx->style.font;
  if (!font) return;
  const float inset = e.padding.x + e.border;
  const struct nk_rect area =
      nk_rect(field.x + inset, field.y + e.padding.y + e.border, field.w - 2 * inset, font->height);
  nk_draw_text(nk_window_get_canvas(ctx), area, words, (int)strlen(words), font, e.normal, ctx->style.text.ferry_muted);
}

void draw_field_row(nk_context* ctx, MessageRows* rows, ShareSession* session, const UiText* text, float scale) {
  const float send_width = button_width(ctx, text->text_send, scale);
  nk_layout_row_begin(ctx, NK_STATIC, scaled(MESSAGE_ROW_HEIGHT, scale), 2);
  nk_layout_row_push(ctx, row_width(ctx, 2, scale) - send_width);
  const struct nk_rect field = nk_widget_bounds(ctx);
  nk_text_edit* edit = &rows->field;
  const nk_flags events = nk_edit_buffer(ctx, NK_EDIT_FIELD | NK_EDIT_SIG_ENTER, edit, nk_filter_default);
  if (edit->string.bytes == 0 && !edit->active) draw_placeholder(ctx, field, text->text_for_phone);
  nk_layout_row_push(ctx, send_width);
  bool send = nk_button_label(ctx, text->text_send) != 0;
  nk_layout_row_end(ctx);
  if (events & NK_EDIT_COMMITED) {
    send = true;
    edit->active = 1;  // Enter sent it: the next text is typed straight on
  }
  if (!send || edit->string.bytes == 0) return;
  if (message_shelf_put(&session->messages, MESSAGE_TO_PHONE, edit->string.buffer, (size_t)edit->string.bytes) == 0)
    return;
  const unsigned char active = edit->active;
  nk_textedit_init_default(edit);
  edit->active = active;
}

// The words before the text and the text's line, cut with an ellipsis to `width`.
void draw_phone_line(nk_context* ctx, const MessageRows* rows, const UiText* text, float width) {
  char line[SHOWN_LINE_SIZE];
  const int written = snprintf(line, sizeof line - ELLIPSIS_LENGTH, "%s %s", text->text_from_phone, rows->phone_line);
  size_t n = written < 0 ? 0 : strlen(line);
  const bool cut = rows->phone_line_cut || (size_t)written > n;
  const nk_user_font* font = ctx->style.font;
  if (cut || !nk_ferry_text_fits(font, line, (int)n, width)) {
    n = text_fit(font, line, n, ELLIPSIS, width);
    memcpy(line + n, ELLIPSIS, ELLIPSIS_LENGTH + 1);
  }
  nk_label(ctx, line, NK_TEXT_LEFT);
}

// Whether a word set at `since_ms` (-1: never) still shows.
bool shown_now(int64_t since_ms, int64_t now_ms) { return since_ms >= 0 && now_ms - since_ms < COPIED_SHOWN_MS; }

void draw_phone_row(nk_context* ctx, MessageRows* rows, ShareSession* session, const UiText* text, float scale,
                    int64_t now_ms) {
  take_newest(rows, session);
  const float height = scaled(MESSAGE_ROW_HEIGHT, scale);
  if (!rows->phone_text) {
    // Only the keyed page sends texts: while receiving is off no text can come.
    nk_layout_row_dynamic(ctx, height, 1);
    nk_label_colored(ctx, session->receiving.load() != 0 ? text->text_none_yet : "", NK_TEXT_LEFT,
                     ctx->style.text.ferry_muted);
    return;
  }
  const bool link = rows->link[0] != '\0';
  const int columns = link ? 3 : 2;
  const float copy_width = button_width(ctx, text->text_copy, scale);
  const float open_width = link ? button_width(ctx, text->text_open, scale) : 0;
  const float label_width = row_width(ctx, columns, scale) - copy_width - open_width;
  nk_layout_row_begin(ctx, NK_STATIC, height, columns);
  nk_layout_row_push(ctx, label_width);
  const bool copied = shown_now(rows->copied_ms, now_ms);
  // The later of COPY's and OPEN's words is said.
  if (shown_now(rows->open_failed_ms, now_ms) && (!copied || rows->open_failed_ms >= rows->copied_ms))
    nk_label_colored(ctx, text->text_open_failed, NK_TEXT_LEFT, ctx->style.text.ferry_accent);
  else if (copied && rows->copy_failed)
    nk_label_colored(ctx, text->text_copy_failed, NK_TEXT_LEFT, ctx->style.text.ferry_accent);
  else if (copied)
    nk_label(ctx, text->text_copied, NK_TEXT_LEFT);
  else
    draw_phone_line(ctx, rows, text, label_width - 2 * ctx->style.text.padding.x);
  nk_layout_row_push(ctx, copy_width);
  if (nk_button_label(ctx, text->text_copy)) {
    if (rows->put_on_clipboard) {
      rows->copy_failed = !rows->put_on_clipboard(rows->phone_text, (int)rows->phone_length);
    } else if (ctx->clip.copy) {
      ctx->clip.copy(ctx->clip.userdata, rows->phone_text, (int)rows->phone_length);
      rows->copy_failed = false;
    }
    rows->copied_ms = now_ms;
  }
  if (link) {
    nk_layout_row_push(ctx, open_width);
    if (nk_button_label(ctx, text->text_open)) rows->open_failed_ms = open_web_link(rows->link) ? -1 : now_ms;
  }
  nk_layout_row_end(ctx);
}

}  // namespace

void message_rows_init(MessageRows* rows) {
  memset(rows, 0, sizeof *rows);
  nk_textedit_init_default(&rows->field);
  rows->copied_ms = -1;
  rows->open_failed_ms = -1;
}

void message_rows_free(MessageRows* rows) {
  free(rows->phone_text);
  bool (*put)(const char*, int) = rows->put_on_clipboard;
  message_rows_init(rows);
  rows->put_on_clipboard = put;
}

void draw_message_rows(nk_context* ctx, MessageRows* rows, ShareSession* session, const UiText* text, float scale,
                       int64_t now_ms) {
  draw_field_row(ctx, rows, session, text, scale);
  draw_phone_row(ctx, rows, session, text, scale, now_ms);
}
