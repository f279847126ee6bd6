#include "ui/screens.h"

#include <stdio.h>
#include <string.h>

#include "server/download.h"
#include "ui/file_picker.h"
#include "ui/qr_panel.h"
#include "ui/transfer_status.h"

const char WINDOW_NAME[] = "FerryLink";

namespace {

const char HEADING[] = "FERRYLINK";
const char LIST_NAME[] = "FileList";
const char REMOVE_LABEL[] = "X";

const float HEADING_HEIGHT = 40;
const float BUTTON_HEIGHT = 45;  // also the list box's height: it takes the next row of the same size
const float HINT_HEIGHT = 150;
const float LIST_ROW_HEIGHT = 30;
const float PATH_WIDTH = 210;
const float REMOVE_WIDTH = 35;
const float TITLE_HEIGHT = 30;
const float GAP_HEIGHT = 40;
// The tail of a path copied to find its file name: a Windows name has at most 255 UTF-16 units.
const size_t PATH_TAIL_SIZE = 1024;

// The open-file dialog runs its own message loop, which takes the button-up of the click that
// opened it. Without that release the toolkit would go on treating the left button as held.
void release_buttons_after_dialog(nk_context* ctx) {
  const int x = (int)ctx->input.mouse.pos.x;
  const int y = (int)ctx->input.mouse.pos.y;
  nk_input_button(ctx, NK_BUTTON_DOUBLE, x, y, 0);
  nk_input_button(ctx, NK_BUTTON_LEFT, x, y, 0);
}

void draw_file_list(nk_context* ctx, ShareSession* session) {
  if (!nk_group_begin(ctx, LIST_NAME, NK_WINDOW_BORDER)) return;
  for (int i = 0; i < session->file_count; i++) {
    nk_layout_row_begin(ctx, NK_STATIC, LIST_ROW_HEIGHT, 2);
    nk_layout_row_push(ctx, PATH_WIDTH);
    nk_label(ctx, session->files[i], NK_TEXT_LEFT);
    nk_layout_row_push(ctx, REMOVE_WIDTH);
    if (nk_button_label(ctx, REMOVE_LABEL)) {
      session_remove_path(session, i);
      i--;  // the next entry has moved into this slot: draw it in this same frame
    }
    nk_layout_row_end(ctx);
  }
  nk_group_end(ctx);
}

void draw_idle_screen(nk_context* ctx, ShareSession* session, const UiText* text, char* url_buffer, char* host_buffer) {
  nk_layout_row_dynamic(ctx, HEADING_HEIGHT, 1);
  nk_label(ctx, HEADING, NK_TEXT_CENTERED);
  nk_layout_row_dynamic(ctx, BUTTON_HEIGHT, 1);
  if (nk_button_label(ctx, text->add_files)) {
    pick_files(session);
    release_buttons_after_dialog(ctx);
  }
  if (session->file_count <= 0) {
    nk_layout_row_dynamic(ctx, HINT_HEIGHT, 1);
    nk_label(ctx, text->drop_hint, NK_TEXT_CENTERED);
    return;
  }
  draw_file_list(ctx, session);
  nk_layout_row_dynamic(ctx, BUTTON_HEIGHT, 1);
  if (nk_button_label(ctx, text->generate_qr)) start_serving(session, host_buffer, url_buffer);
}

// The file name of `path` into `out` (PATH_TAIL_SIZE bytes): base_name works on a copy, and only
// the path's tail is copied, starting at a whole UTF-8 character.
const char* file_name_of(const char* path, char* out) {
  size_t len = strlen(path);
  size_t start = len < PATH_TAIL_SIZE ? 0 : len - (PATH_TAIL_SIZE - 1);
  while (start < len && ((unsigned char)path[start] & 0xC0) == 0x80) start++;
  memcpy(out, path + start, len - start + 1);
  return base_name(out);
}

// The status line in the row under the QR code. Two rows of GAP_HEIGHT either way, so END
// SESSION stays where it is; with nothing to tell, the very calls of a screen without the line.
void draw_status_row(nk_context* ctx, ShareSession* session, const UiText* text) {
  const TransferSummary summary = summarize_transfers(&session->transfers, session->file_count);
  char path_tail[PATH_TAIL_SIZE];
  const char* name = nullptr;
  if (summary.active_file >= 0 && summary.active_file < session->file_count)
    name = file_name_of(session->files[summary.active_file], path_tail);
  // The row's width: the window less its padding at both sides, less the label's own padding.
  const float width = WINDOW_WIDTH - 2 * ctx->style.window.padding.x - 2 * ctx->style.text.padding.x;
  char status[TRANSFER_STATUS_SIZE];
  const size_t length = fit_transfer_status(status, sizeof status, &summary, name, text, ctx->style.font, width);
  nk_layout_row_dynamic(ctx, GAP_HEIGHT, 1);
  if (length == 0) {
    nk_spacing(ctx, 1);  // fills this row and opens the next: the same two rows
    return;
  }
  nk_label(ctx, status, NK_TEXT_CENTERED);
  nk_layout_row_dynamic(ctx, GAP_HEIGHT, 1);
}

void draw_serving_screen(nk_context* ctx, ShareSession* session, const UiText* text, const char* url_buffer) {
  nk_layout_row_dynamic(ctx, TITLE_HEIGHT, 1);
  nk_label(ctx, text->ready_title, NK_TEXT_CENTERED);
  draw_qr_panel(ctx, url_buffer);
  draw_status_row(ctx, session, text);
  nk_layout_row_dynamic(ctx, BUTTON_HEIGHT, 1);
  // Only the flag: the frame is finished and shown, and the loop ends at its next test.
  if (nk_button_label(ctx, text->end_session)) session->running.store(0);
}

}  // namespace

void draw_screen(nk_context* ctx, ShareSession* session, const UiText* text, char* url_buffer, char* host_buffer) {
  if (session->serving)
    draw_serving_screen(ctx, session, text, url_buffer);
  else
    draw_idle_screen(ctx, session, text, url_buffer, host_buffer);
}

void build_frame(nk_context* ctx, ShareSession* session, const UiText* text, char* url_buffer, char* host_buffer) {
  if (nk_begin(ctx, WINDOW_NAME, nk_rect(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT), NK_WINDOW_NO_SCROLLBAR))
    draw_screen(ctx, session, text, url_buffer, host_buffer);
  nk_end(ctx);
}
