#include "ui/screens.h"

#include <stdio.h>
#include <string.h>

#include "core/byte_size.h"
#include "core/text_out.h"
#include "core/visible_text.h"
#include "platform/files.h"
#include "platform/file_store.h"
#include "platform/utf16.h"
#include "ui/file_picker.h"
#include "ui/file_rows.h"
#include "ui/open_folder.h"
#include "ui/private_share.h"
#include "ui/qr_panel.h"
#include "ui/send_to.h"
#include "ui/share_list.h"
#include "ui/status_rows.h"
#include "ui/transfer_status.h"
#include "ui/window_scale.h"

const char WINDOW_NAME[] = "FerryLink";

namespace {

const char HEADING[] = "FERRYLINK";

const float HEADING_HEIGHT = 40;
const float BUTTON_HEIGHT = 45;
const float HINT_HEIGHT = 150;
const float NOTE_HEIGHT = 20;  // the line under the list
const float TITLE_HEIGHT = 30;
const float GAP_HEIGHT = 40;
// The check box's row takes what is left under END SESSION (405 to 450) less the spacing above
// and the window's padding below.
const float RECEIVE_ROW_HEIGHT = 37;
// With the texts' rows under them, the receive check box and the private one share that room.
const float RECEIVE_ROW_BESIDE_PRIVATE = PRIVATE_ROW_HEIGHT;
// The Send to box's row at the foot of the empty idle screen; its failure line takes NOTE_HEIGHT under it.
const float SEND_TO_ROW_HEIGHT = 30;

// The list box takes what the idle screen's other rows leave: the heading, ADD FILES, the note
// and GENERATE QR, their spacing and the window's padding above and below.
float list_box_height(const nk_context* ctx, float scale) {
  const nk_style_window& w = ctx->style.window;
  return scaled_px(WINDOW_HEIGHT, scale) - 2 * w.padding.y -
         scaled(HEADING_HEIGHT + 2 * BUTTON_HEIGHT + NOTE_HEIGHT, scale) - 4 * w.spacing.y;
}

// Why receiving cannot be switched on now, checked before it is: the phone would otherwise be
// refused every file with no word on the PC. The folder is made here as the first upload would.
ReceiveRefusal receive_refusal(ShareSession* session) {
  char key[RECEIVE_KEY_SIZE];
  session_read_code(session, key, nullptr);
  if (key[0] == '\0') return RECEIVE_NO_KEY;
  if (session->upload_folder[0] == '\0' || make_folder(session->upload_folder) != 0) return RECEIVE_NO_FOLDER;
  return RECEIVE_ALLOWED;
}

const char* refusal_line(const UiText* text, ReceiveRefusal refusal) {
  switch (refusal) {
    case RECEIVE_NO_KEY: return text->receive_no_key;
    case RECEIVE_NO_FOLDER: return text->receive_no_folder;
    default: return nullptr;
  }
}

// Receiving on or off, from RECEIVE FILES or the check box; on only when nothing refuses it,
// else the window's line says why. True when it is on or off as asked.
bool switch_receiving(ShareSession* session, bool on, NetworkStatus* network) {
  network->receive_refused = on ? receive_refusal(session) : RECEIVE_ALLOWED;
  if (network->receive_refused != RECEIVE_ALLOWED) return false;
  session_set_receiving(session, on);
  return true;
}

// Whether the idle screen's line under the list has a failure to tell.
bool idle_failure(const NetworkStatus* network) {
  return network->receive_refused != RECEIVE_ALLOWED || network->no_free_port || network->start_failed;
}

// The line under the list telling why the last start or switch to receiving failed, or else what
// the last addition took and left out; an empty row without either.
void draw_note_row(nk_context* ctx, const ShareSession* session, const UiText* text, float scale,
                   const NetworkStatus* network) {
  nk_layout_row_dynamic(ctx, scaled(NOTE_HEIGHT, scale), 1);
  nk_ferry_live(ctx, LIVE_LIST_NOTE);
  char note[FILE_ROW_TEXT_SIZE];
  if (idle_failure(network)) {
    const char* line = refusal_line(text, network->receive_refused);
    if (!line && network->no_free_port) {
      snprintf(note, sizeof note, text->no_free_port, DEFAULT_PORT, DEFAULT_PORT + PORT_TRIES - 1);
      line = note;
    }
    nk_label_colored(ctx, line ? line : text->server_not_started, NK_TEXT_LEFT, ctx->style.text.ferry_accent);
    nk_ferry_live(ctx, 0);
    return;
  }
  const float width = scaled_px(WINDOW_WIDTH, scale) - 2 * ctx->style.window.padding.x - 2 * ctx->style.text.padding.x;
  fit_list_note(note, sizeof note, &session->list_note, text, ctx->style.font, width);
  nk_label(ctx, note, NK_TEXT_LEFT);  // "" leaves the row empty
  nk_ferry_live(ctx, 0);
}

// Serving from the window: the idle screen's note has been read, and its buttons are gone. A range
// of ports all taken is said in the note's row.
bool start_serving_from_window(nk_context* ctx, ShareSession* session, char* host_buffer, char* url_buffer,
                               NetworkStatus* network) {
  const int started = start_serving(session, host_buffer, url_buffer);
  network->no_free_port = started == NO_FREE_PORT;
  network->start_failed = started != 0 && started != NO_FREE_PORT;
  if (started != 0) return false;
  session->list_note.present = false;
  nk_ferry_focus_clear(ctx);
  return true;
}

// The Send to box and the line under it at the foot of the empty idle screen, below the note's row:
// an empty row takes what the heading, ADD FILES, the hint, RECEIVE FILES and the note leave.
void draw_send_to_rows(nk_context* ctx, SendToBox* box, const UiText* text, float scale) {
  const nk_style_window& w = ctx->style.window;
  const float above = scaled(HEADING_HEIGHT + BUTTON_HEIGHT + HINT_HEIGHT + BUTTON_HEIGHT + NOTE_HEIGHT, scale);
  const float rows = scaled(SEND_TO_ROW_HEIGHT + NOTE_HEIGHT, scale);
  nk_layout_row_dynamic(ctx, scaled_px(WINDOW_HEIGHT, scale) - 2 * w.padding.y - above - rows - 7 * w.spacing.y, 1);
  nk_label(ctx, "", NK_TEXT_LEFT);
  nk_layout_row_dynamic(ctx, scaled(SEND_TO_ROW_HEIGHT, scale), 1);
  nk_bool listed = box->listed;
  if (nk_checkbox_label(ctx, text->send_to_menu, &listed)) send_to_change(box, listed != 0);
  nk_layout_row_dynamic(ctx, scaled(NOTE_HEIGHT, scale), 1);
  if (box->failed) nk_label_colored(ctx, text->send_to_failed, NK_TEXT_LEFT, ctx->style.text.ferry_accent);
}

void draw_idle_screen(nk_context* ctx, ShareSession* session, const UiText* text, char* url_buffer, char* host_buffer,
                      float scale, NetworkStatus* network, SendToBox* send_to) {
  nk_layout_row_dynamic(ctx, scaled(HEADING_HEIGHT, scale), 1);
  nk_label(ctx, HEADING, NK_TEXT_CENTERED);
  nk_layout_row_dynamic(ctx, scaled(BUTTON_HEIGHT, scale), 1);
  if (nk_button_label(ctx, text->add_files)) {
    pick_files(session);
    release_buttons_after_dialog(ctx);
  }
  if (session->file_count <= 0) {
    nk_layout_row_dynamic(ctx, scaled(HINT_HEIGHT, scale), 1);
    nk_label(ctx, text->drop_hint, NK_TEXT_CENTERED);
    nk_layout_row_dynamic(ctx, scaled(BUTTON_HEIGHT, scale), 1);
    // Set before the server thread starts: it reads the switch for every request. Refused, no
    // server starts: it would have nothing to offer.
    if (nk_button_label(ctx, text->receive_files) && switch_receiving(session, true, network)) {
      if (!start_serving_from_window(ctx, session, host_buffer, url_buffer, network))
        session_set_receiving(session, false);
    }
    // A folder that gave nothing, a failed start, or receiving refused.
    if (session->list_note.present || idle_failure(network)) {
      draw_note_row(ctx, session, text, scale, network);
    } else if (send_to && send_to->shown) {
      nk_layout_row_dynamic(ctx, scaled(NOTE_HEIGHT, scale), 1);
      nk_label(ctx, "", NK_TEXT_LEFT);
    }
    if (send_to && send_to->shown) draw_send_to_rows(ctx, send_to, text, scale);
    return;
  }
  draw_share_rows(ctx, session, text, list_box_height(ctx, scale), scale);
  draw_note_row(ctx, session, text, scale, network);
  nk_layout_row_dynamic(ctx, scaled(BUTTON_HEIGHT, scale), 1);
  // When the server cannot start, the idle screen stays (saying so when no port was free): the
  // click can simply be tried again.
  if (nk_button_label(ctx, text->generate_qr) &&
      start_serving_from_window(ctx, session, host_buffer, url_buffer, network))
    network->receive_refused = RECEIVE_ALLOWED;  // not asked for this time
}

// The transfer line in the row under the QR code.
void draw_transfer_row(nk_context* ctx, ShareSession* session, const UiText* text, const TransferSummary& summary,
                       float scale) {
  char path_tail[PATH_TAIL_SIZE];
  char name[PATH_TAIL_SIZE * VISIBLE_TEXT_GROWTH] = "";
  const bool named = summary.active_file >= 0 && summary.active_file < session->file_count;
  if (named) {
    const char* file = path_file_name(session->files[summary.active_file], path_tail);
    mark_invisible_characters(file, strlen(file), name, sizeof name);
  }
  char received[SHARED_NAME_SIZE] = "";
  char upload_name[SHARED_NAME_SIZE * VISIBLE_TEXT_GROWTH] = "";
  if (summary.uploads_active == 1) {
    shared_name_load(&session->transfers.upload_name, received, sizeof received);
    mark_invisible_characters(received, strlen(received), upload_name, sizeof upload_name);
  }
  // The row's width: the window less its padding at both sides, less the label's own padding.
  const float width = scaled_px(WINDOW_WIDTH, scale) - 2 * ctx->style.window.padding.x - 2 * ctx->style.text.padding.x;
  char status[TRANSFER_STATUS_SIZE];
  const size_t length = fit_transfer_status(status, sizeof status, &summary, named ? name : nullptr, upload_name, text,
                                            ctx->style.font, width);
  nk_layout_row_dynamic(ctx, scaled(GAP_HEIGHT, scale), 1);
  if (length > 0) nk_label(ctx, status, NK_TEXT_CENTERED);
}

// Two rows of GAP_HEIGHT under the QR code, so END SESSION stays where it is: the address (as
// `shown`, the address the QR code carries) or what is being sent, and under it the firewall's
// line, the hint when no phone has come, or what the command line's folder gave.
void draw_status_rows(nk_context* ctx, ShareSession* session, const UiText* text, const TransferSummary& summary,
                      float scale, NetworkStatus* network, char* url_buffer, const char* shown) {
  const StatusRows rows = network_status_rows(network, &summary, session->transfers.requests_seen.load());
  nk_ferry_live(ctx, LIVE_STATUS);
  if (rows.address == ROW_TRANSFERS)
    draw_transfer_row(ctx, session, text, summary, scale);
  else
    draw_address_row(ctx, session, text, network, url_buffer, shown, rows.address, scaled(GAP_HEIGHT, scale), scale);
  nk_ferry_live(ctx, LIVE_UNDER_STATUS);
  // A check box was just refused, or wrong codes drew a new one: said over everything the second
  // row would tell.
  const char* private_said = private_line(session, text, &network->private_view, network->now_ms);
  if (network->receive_refused != RECEIVE_ALLOWED || private_said) {
    draw_failure_row(ctx, private_said ? private_said : refusal_line(text, network->receive_refused),
                     scaled(GAP_HEIGHT, scale), scale);
    nk_ferry_live(ctx, 0);
    return;
  }
  // What the command line's folder gave is told until there is a transfer to tell.
  if (rows.help != HELP_NONE || rows.address == ROW_TRANSFERS || !session->list_note.present) {
    draw_help_row(ctx, text, network, shown, rows.help, scaled(GAP_HEIGHT, scale), scale);
    nk_ferry_live(ctx, 0);
    return;
  }
  char note[TRANSFER_STATUS_SIZE];
  const float width = scaled_px(WINDOW_WIDTH, scale) - 2 * ctx->style.window.padding.x - 2 * ctx->style.text.padding.x;
  fit_list_note(note, sizeof note, &session->list_note, text, ctx->style.font, width);
  nk_layout_row_dynamic(ctx, scaled(GAP_HEIGHT, scale), 1);
  nk_label(ctx, note, NK_TEXT_CENTERED);
  nk_ferry_live(ctx, 0);
}

// The row under END SESSION: the check box that lets the phone send files and, once one has
// arrived, OPEN FOLDER beside it. The button takes what the check box's whole label leaves, but
// never less than its own label needs: a label that must give way is the check box's.
void draw_receive_row(nk_context* ctx, ShareSession* session, const UiText* text, const TransferSummary& summary,
                      float scale, NetworkStatus* network, float row_height) {
  nk_bool receiving = session->receiving.load() != 0;
  if (summary.uploads_completed <= 0) {
    nk_layout_row_dynamic(ctx, scaled(row_height, scale), 1);
    if (nk_checkbox_label(ctx, text->receive_from_phone, &receiving)) switch_receiving(session, receiving, network);
    return;
  }
  const nk_user_font* font = ctx->style.font;
  const nk_style_button& button = ctx->style.button;
  const nk_style_toggle& check = ctx->style.checkbox;
  const float row_width =
      scaled_px(WINDOW_WIDTH, scale) - 2 * ctx->style.window.padding.x - ctx->style.window.spacing.x;
  const float button_least = nk_ferry_text_width(font, text->open_folder, (int)strlen(text->open_folder)) +
                             2 * button.padding.x + button.border + 2 * button.rounding;
  const float check_needs = (font ? font->height : 0) + check.spacing +
                            nk_ferry_text_width(font, text->receive_from_phone, (int)strlen(text->receive_from_phone));
  float button_width = row_width - check_needs;
  if (button_width < button_least) button_width = button_least;
  nk_layout_row_begin(ctx, NK_STATIC, scaled(row_height, scale), 2);
  nk_layout_row_push(ctx, row_width - button_width);
  if (nk_checkbox_label(ctx, text->receive_from_phone, &receiving)) switch_receiving(session, receiving, network);
  nk_layout_row_push(ctx, button_width);
  if (nk_button_label(ctx, text->open_folder)) open_folder(session->upload_folder);
  nk_layout_row_end(ctx);
}

void draw_serving_screen(nk_context* ctx, ShareSession* session, const UiText* text, char* url_buffer, float scale,
                         QrSymbol* qr, NetworkStatus* network, MessageRows* messages) {
  if (network->serving_since_ms < 0) network_status_begin(network, url_buffer);
  const TransferSummary summary = summarize_transfers(&session->transfers, session->file_count);
  ServingList* list = &network->list;
  const float line_width =
      scaled_px(WINDOW_WIDTH, scale) - 2 * ctx->style.window.padding.x - 2 * ctx->style.text.padding.x;
  serving_list_follow(list, session, text, ctx->style.font, line_width, network->now_ms);
  draw_serving_title(ctx, list, session, text, scaled(TITLE_HEIGHT, scale), scale, network->now_ms, LIVE_LIST_NOTE);
  char address[URL_BUFFER_SIZE + RECEIVE_KEY_SIZE + 4];
  session_address(session, url_buffer, address, sizeof address);
  if (session->server_failed.load() != 0) {
    // No phone can be served: no code to scan, no address or hint under it; END SESSION stays put.
    draw_failure_row(ctx, text->server_failed, scaled(QR_ROW_HEIGHT, scale), scale);
    nk_layout_row_dynamic(ctx, scaled(GAP_HEIGHT, scale), 1);
    nk_layout_row_dynamic(ctx, scaled(GAP_HEIGHT, scale), 1);
  } else {
    if (list->shown)
      draw_serving_list(ctx, list, session, text, scaled(QR_ROW_HEIGHT, scale), scale, LIVE_LIST_NOTE);
    else
      draw_qr_panel(ctx, qr, address, scale);
    char typed[TYPED_ADDRESS_SIZE];
    const char* shown = private_typed_address(session, text, url_buffer, address, typed, sizeof typed);
    draw_status_rows(ctx, session, text, summary, scale, network, url_buffer, shown);
  }
  nk_layout_row_dynamic(ctx, scaled(BUTTON_HEIGHT, scale), 1);
  // Only the flag: the frame is finished and shown, and the loop ends at its next test.
  if (nk_button_label(ctx, text->end_session)) session->running.store(0);
  draw_receive_row(ctx, session, text, summary, scale, network,
                   messages ? RECEIVE_ROW_BESIDE_PRIVATE : RECEIVE_ROW_HEIGHT);
  // The window has room for it where it has room for the texts' rows.
  if (messages) draw_private_row(ctx, session, text, scale, &network->private_view);
  if (messages) draw_message_rows(ctx, messages, session, text, scale, network->now_ms);
}

}  // namespace

void draw_screen(nk_context* ctx, ShareSession* session, const UiText* text, char* url_buffer, char* host_buffer,
                 float scale, QrSymbol* qr, NetworkStatus* network, SendToBox* send_to, MessageRows* messages) {
  if (session->serving)
    draw_serving_screen(ctx, session, text, url_buffer, scale, qr, network, messages);
  else
    draw_idle_screen(ctx, session, text, url_buffer, host_buffer, scale, network, send_to);
}

void build_frame(nk_context* ctx, ShareSession* session, const UiText* text, char* url_buffer, char* host_buffer,
                 float scale, QrSymbol* qr, NetworkStatus* network, SendToBox* send_to, MessageRows* messages) {
  const struct nk_rect client =
      nk_rect(0, 0, scaled_px(WINDOW_WIDTH, scale), scaled_px(window_height(session->serving && messages), scale));
  if (nk_begin(ctx, WINDOW_NAME, client, NK_WINDOW_NO_SCROLLBAR))
    draw_screen(ctx, session, text, url_buffer, host_buffer, scale, qr, network, send_to, messages);
  nk_end(ctx);
}
