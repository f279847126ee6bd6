#include "ui/share_list.h"

#include <string.h>

#include "core/byte_size.h"
#include "core/text_out.h"
#include "platform/files.h"
#include "platform/utf16.h"
#include "ui/file_picker.h"
#include "ui/file_rows.h"
#include "ui/window_scale.h"
#include "ui/window_style.h"

namespace {

const char LIST_NAME[] = "FileList";
const char REMOVE_LABEL[] = "X";

const float LIST_ROW_HEIGHT = 30;
const float TWIN_ROW_HEIGHT = 40;  // two lines: the path, and the folder under it
const float FILE_SIZE_WIDTH = 64;  // "999,9 MB"
const float TAKEN_WIDTH = 30;      // "99×"
const float REMOVE_WIDTH = 35;
const float ADD_ROW_HEIGHT = 30;
const float CHANGE_ROW_HEIGHT = 20;
const float CHECK_ROW_HEIGHT = 30;  // two lines of the font: a long label wraps
const float TOGGLE_WIDTH = 110;     // "Archivos (32)"

// A row's room for the path: the box's content width less the size, the taken mark while serving,
// the "X" and the spacing between them.
float path_width(const nk_context* ctx, bool serving, float scale) {
  const nk_style_window& w = ctx->style.window;
  const float content = scaled_px(WINDOW_WIDTH, scale) - 2 * w.padding.x - 2 * w.group_border - 2 * w.group_padding.x -
                        w.scrollbar_size.x;
  const float marks = serving ? scaled(TAKEN_WIDTH, scale) + w.spacing.x : 0;
  return content - scaled(FILE_SIZE_WIDTH + REMOVE_WIDTH, scale) - 2 * w.spacing.x - marks;
}

// The path's cell of a row with a twin: the path on the upper line, the folder muted under it.
// Drawn straight onto the canvas: the row's reader name already says both.
void draw_twin_cell(nk_context* ctx, const char* shown, const char* folder) {
  struct nk_rect cell;
  if (nk_widget(&cell, ctx) == NK_WIDGET_INVALID) return;
  const nk_user_font* font = ctx->style.font;
  const float line = font ? font->height : 0;
  const float pad = ctx->style.text.padding.x;
  const struct nk_rect upper = nk_rect(cell.x + pad, cell.y + cell.h / 2 - line, cell.w - 2 * pad, line);
  const struct nk_rect lower = nk_rect(cell.x + pad, cell.y + cell.h / 2, cell.w - 2 * pad, line);
  struct nk_command_buffer* canvas = nk_window_get_canvas(ctx);
  const nk_color background = ctx->style.window.background;
  nk_draw_text(canvas, upper, shown, (int)strlen(shown), font, background, ctx->style.text.color);
  nk_draw_text(canvas, lower, folder, (int)strlen(folder), font, background, ctx->style.text.ferry_muted);
}

// One row; true when its "X" was pressed. `taken` is drawn while serving (-1 on the idle screen).
bool draw_row(nk_context* ctx, const ShareSession* session, int index, int32_t taken, const UiText* text,
              float name_width, float scale) {
  const char* path = session->files[index];
  char folder[LIST_WORDS_SIZE];
  const bool twin = twin_folder(session, index, folder, sizeof folder) > 0;
  const nk_style_window& w = ctx->style.window;
  nk_layout_row_begin(ctx, NK_STATIC, scaled(twin ? TWIN_ROW_HEIGHT : LIST_ROW_HEIGHT, scale), taken >= 0 ? 4 : 3);
  nk_layout_row_push(ctx, name_width);
  // The row as a reader hears it: the file's name (and its folder, for a twin), then its size.
  struct nk_rect item = nk_widget_bounds(ctx);
  item.w = name_width + scaled(FILE_SIZE_WIDTH, scale) + w.spacing.x;
  if (taken >= 0) item.w += scaled(TAKEN_WIDTH, scale) + w.spacing.x;
  char path_tail[PATH_TAIL_SIZE];
  const char* name = path_file_name(path, path_tail);
  char described[LIST_WORDS_SIZE];
  TextOut words = text_out(described, sizeof described);
  if (twin)
    out_format(&words, text->list_twin_access, name, folder);
  else
    out_text(&words, name);
  nk_ferry_describe(ctx, NK_FERRY_LIST_ITEM, item, described);
  char shown[FILE_ROW_TEXT_SIZE];
  fit_path_tail(shown, sizeof shown, path, ctx->style.font, name_width - 2 * ctx->style.text.padding.x);
  if (twin)
    draw_twin_cell(ctx, shown, folder);
  else
    nk_label(ctx, shown, NK_TEXT_LEFT);
  if (taken >= 0) {
    nk_layout_row_push(ctx, scaled(TAKEN_WIDTH, scale));
    taken_mark(taken, shown, sizeof shown);
    nk_label_colored(ctx, shown, NK_TEXT_RIGHT, ctx->style.text.ferry_accent);
  }
  nk_layout_row_push(ctx, scaled(FILE_SIZE_WIDTH, scale));
  TextOut size_text = text_out(shown, sizeof shown);
  out_byte_size(&size_text, session->file_sizes[index], text);
  nk_label(ctx, shown, NK_TEXT_RIGHT);
  nk_layout_row_push(ctx, scaled(REMOVE_WIDTH, scale));
  const bool remove = nk_button_label(ctx, REMOVE_LABEL);
  nk_layout_row_end(ctx);
  return remove;
}

bool every_file_taken(const ShareSession* session) {
  const int count = session->file_count.load();
  int listed = 0;
  for (int i = 0; i < count; i++) {
    if (!session_file_listed(session, i)) continue;
    listed++;
    if (session->transfers.files[i].taken.load() < 1) return false;
  }
  return listed > 0;
}

bool same_note(const ListNote* a, const ListNote* b) {
  return a->present == b->present && a->added == b->added && a->left_out == b->left_out &&
         strcmp(a->folder, b->folder) == 0;
}

// Entries added since the last look, told in the change line; the list note (a folder's
// left-out files) goes with them, and leaves the status rows.
void tell_additions(ServingList* list, ShareSession* session, const UiText* text, const nk_user_font* font,
                    float width) {
  const int32_t count = session->file_count.load();
  const bool new_note = session->list_note.present && !same_note(&session->list_note, &list->seen_note);
  if (count == list->seen_count && !new_note) return;
  char tails[MAX_FILES][PATH_TAIL_SIZE];
  const char* names[MAX_FILES];
  int added = 0;
  for (int i = list->seen_count; i < count; i++) {
    if (!session_file_listed(session, i)) continue;
    names[added] = path_file_name(session->files[i], tails[added]);
    added++;
  }
  const int32_t left_out = session->list_note.present ? session->list_note.left_out : 0;
  // Nothing new listed (an empty folder, a full list): the note's own words say what happened.
  if (added > 0)
    added_line(list->change, sizeof list->change, names, added, left_out, text, font, width);
  else
    fit_list_note(list->change, sizeof list->change, &session->list_note, text, font, width);
  list->seen_count = count;
  session->list_note.present = false;
  list->seen_note = session->list_note;
}

}  // namespace

void serving_list_init(ServingList* list) {
  memset(list, 0, sizeof *list);
  list->countdown_end_ms = -1;
}

void release_buttons_after_dialog(nk_context* ctx) {
  const int x = (int)ctx->input.mouse.pos.x;
  const int y = (int)ctx->input.mouse.pos.y;
  nk_input_button(ctx, NK_BUTTON_DOUBLE, x, y, 0);
  nk_input_button(ctx, NK_BUTTON_LEFT, x, y, 0);
}

const char* path_file_name(const char* path, char* out) {
  size_t len = strlen(path);
  size_t start = len < PATH_TAIL_SIZE ? 0 : len - (PATH_TAIL_SIZE - 1);
  while (start < len && utf8_is_continuation(path[start])) start++;
  memcpy(out, path + start, len - start + 1);
  return base_name(out);
}

int draw_share_rows(nk_context* ctx, ShareSession* session, const UiText* text, float height, float scale) {
  nk_layout_row_dynamic(ctx, height, 1);
  if (!nk_group_begin(ctx, LIST_NAME, NK_WINDOW_BORDER)) return -1;
  nk_ferry_wheel_step(ctx, scaled(LIST_ROW_HEIGHT, scale) + ctx->style.window.spacing.y);  // a row a notch
  const bool serving = session->serving != 0;
  const float name_width = path_width(ctx, serving, scale);
  int taken_out = -1;
  for (int i = 0; i < session->file_count; i++) {
    if (!session_file_listed(session, i)) continue;
    const int32_t taken = serving ? session->transfers.files[i].taken.load() : -1;
    if (!draw_row(ctx, session, i, taken, text, name_width, scale)) continue;
    session_remove_path(session, i);
    if (serving) {
      taken_out = i;
      continue;
    }
    i--;  // the next entry has moved into this slot: draw it in this same frame
    // The screen changes to the empty one: its buttons are not where the list's were.
    if (session->file_count == 0) nk_ferry_focus_clear(ctx);
  }
  nk_group_end(ctx);
  return taken_out;
}

void serving_list_follow(ServingList* list, ShareSession* session, const UiText* text, const nk_user_font* font,
                         float width, int64_t now_ms) {
  if (!list->begun) {
    // What the session started with is the QR code's business and the status rows' note.
    list->begun = true;
    list->seen_count = session->file_count.load();
    list->seen_note = session->list_note;
  }
  tell_additions(list, session, text, font, width);
  if (!list->end_when_taken || !every_file_taken(session)) {
    list->countdown_end_ms = -1;
    return;
  }
  if (list->countdown_end_ms < 0) list->countdown_end_ms = now_ms + END_WHEN_TAKEN_MS;
  if (now_ms >= list->countdown_end_ms) session_end(session);
}

void draw_serving_title(nk_context* ctx, ServingList* list, const ShareSession* session, const UiText* text,
                        float row_height, float scale, int64_t now_ms, int live) {
  const float row_width = scaled_px(WINDOW_WIDTH, scale) - 2 * ctx->style.window.padding.x;
  const float toggle = scaled(TOGGLE_WIDTH, scale);
  nk_layout_row_begin(ctx, NK_STATIC, row_height, 2);
  nk_layout_row_push(ctx, row_width - toggle - ctx->style.window.spacing.x);
  if (list->countdown_end_ms >= 0) {
    char line[LIST_WORDS_SIZE];
    TextOut out = text_out(line, sizeof line);
    out_format(&out, text->ending_in, seconds_left(list->countdown_end_ms, now_ms));
    nk_ferry_live(ctx, live);
    nk_label_colored(ctx, line, NK_TEXT_CENTERED, ctx->style.text.ferry_accent);
    nk_ferry_live(ctx, 0);
  } else {
    nk_label(ctx, text->ready_title, NK_TEXT_CENTERED);
  }
  nk_layout_row_push(ctx, toggle);
  char label[LIST_WORDS_SIZE];
  TextOut out = text_out(label, sizeof label);
  if (list->shown)
    out_text(&out, text->list_qr_button);
  else
    out_format(&out, text->list_files_button, session_listed_count(session));
  if (nk_button_label(ctx, label)) list->shown = !list->shown;
  nk_layout_row_end(ctx);
}

void draw_serving_list(nk_context* ctx, ServingList* list, ShareSession* session, const UiText* text, float height,
                       float scale, int live) {
  const nk_style_window& w = ctx->style.window;
  const float rows = height - scaled(ADD_ROW_HEIGHT + CHANGE_ROW_HEIGHT + CHECK_ROW_HEIGHT, scale) - 3 * w.spacing.y;
  const int taken_out = draw_share_rows(ctx, session, text, rows, scale);
  const float width = scaled_px(WINDOW_WIDTH, scale) - 2 * w.padding.x - 2 * ctx->style.text.padding.x;
  if (taken_out >= 0) {
    char tail[PATH_TAIL_SIZE];
    removed_line(list->change, sizeof list->change, path_file_name(session->files[taken_out], tail), text,
                 ctx->style.font, width);
  }
  nk_layout_row_dynamic(ctx, scaled(ADD_ROW_HEIGHT, scale), 1);
  if (nk_button_label(ctx, text->add_files)) {
    pick_files(session);
    release_buttons_after_dialog(ctx);
  }
  nk_layout_row_dynamic(ctx, scaled(CHANGE_ROW_HEIGHT, scale), 1);
  nk_ferry_live(ctx, live);
  nk_label(ctx, list->change, NK_TEXT_LEFT);  // "" leaves the row empty
  nk_ferry_live(ctx, 0);
  nk_layout_row_dynamic(ctx, scaled(CHECK_ROW_HEIGHT, scale), 1);
  nk_bool end_when_taken = list->end_when_taken;
  if (nk_ferry_checkbox_wrap(ctx, text->end_when_taken, &end_when_taken)) list->end_when_taken = end_when_taken != 0;
}

int64_t serving_list_next_change_ms(const ServingList* list, int64_t now_ms) {
  if (list->countdown_end_ms < 0) return -1;
  if (now_ms >= list->countdown_end_ms) return now_ms;
  // The next whole second before the end, when the line's number drops.
  const int64_t left = list->countdown_end_ms - now_ms;
  const int64_t step = left % COUNTDOWN_STEP_MS;
  return now_ms + (step == 0 ? COUNTDOWN_STEP_MS : step);
}
