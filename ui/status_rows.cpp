#include "ui/status_rows.h"

#include <string.h>

#include "core/text_out.h"
#include "platform/utf16.h"
#include "server/listener.h"
#include "ui/text_fit.h"
#include "ui/window_scale.h"
#include "ui/window_style.h"

namespace {
const char SEPARATOR[] = " \xC2\xB7 ";  // " · "
const float LINE_GAP = 2;               // between the two lines of a row, at scale 1
// ALLOW's room beyond its label, so that it reads as a button and not as a word; at scale 1.
const float BUTTON_MARGIN = 16;

// One row's text centred line by line in `bounds`, the lines separated by '\n'.
void draw_lines(nk_context* ctx, struct nk_rect bounds, const char* lines, struct nk_color color, float scale) {
  const nk_user_font* font = ctx->style.font;
  if (!font) return;
  int count = 1;
  for (const char* c = lines; *c; c++) count += *c == '\n';
  const float gap = scaled(LINE_GAP, scale);
  const float block = (float)count * font->height + (float)(count - 1) * gap;
  float y = bounds.y + (bounds.h - block) / 2;
  nk_command_buffer* canvas = nk_window_get_canvas(ctx);
  for (const char* line = lines; line;) {
    const char* end = strchr(line, '\n');
    const size_t len = end ? (size_t)(end - line) : strlen(line);
    const float w = nk_ferry_text_width(font, line, (int)len);
    nk_draw_text(canvas, nk_rect(bounds.x + (bounds.w - w) / 2, y, w, font->height), line, (int)len, font,
                 ctx->style.window.background, color);
    y += font->height + gap;
    line = end ? end + 1 : nullptr;
  }
}

// A text wrapped into one widget's space of the current row, in at most `max_lines` lines.
void wrapped_text(nk_context* ctx, const char* text, struct nk_color color, float scale,
                  int max_lines = STATUS_ROW_LINES) {
  struct nk_rect bounds;
  if (nk_widget(&bounds, ctx) == NK_WIDGET_INVALID) return;
  nk_ferry_describe(ctx, NK_FERRY_LABEL, bounds, text);  // whole: a reader is not cut to the row
  char lines[STATUS_LINE_SIZE];
  const float width = bounds.w - 2 * ctx->style.text.padding.x;
  wrap_text(lines, sizeof lines, text, ctx->style.font, width, max_lines);
  draw_lines(ctx, bounds, lines, color, scale);
}

float row_width(const nk_context* ctx, float scale) {
  return scaled_px(WINDOW_WIDTH, scale) - 2 * ctx->style.window.padding.x;
}

// "Wi-Fi · 192.168.1.23", the adapter's name shortened to fit `width` when it must be.
void adapter_line(char* out, size_t size, const LanAddress* a, const nk_user_font* font, float width) {
  TextOut line = text_out(out, size);
  if (a->adapter_name[0] == '\0') {
    out_text(&line, a->address);
    return;
  }
  // "… · 192.168.1.23" ends the line after a shortened name; after the whole name, without "…".
  char tail[ELLIPSIS_LENGTH + sizeof SEPARATOR + ADDRESS_TEXT_SIZE];
  TextOut shortened = text_out(tail, sizeof tail);
  out_text(&shortened, ELLIPSIS);
  out_text(&shortened, SEPARATOR);
  out_text(&shortened, a->address);
  out_text(&line, a->adapter_name);
  out_text(&line, tail + ELLIPSIS_LENGTH);
  if (nk_ferry_text_fits(font, out, (int)line.len, width)) return;
  const size_t kept = text_fit(font, a->adapter_name, strlen(a->adapter_name), tail, width);
  line = text_out(out, size);
  out_span(&line, a->adapter_name, kept);
  out_text(&line, tail);
}

// The address line as a button that looks like a line: it shows its hover, and nothing more.
bool flat_button(nk_context* ctx, const char* label) {
  const nk_style_button saved = ctx->style.button;
  nk_style_button* b = &ctx->style.button;
  b->normal = ctx->style.window.fixed_background;
  b->hover = b->active = ctx->style.window.border_color;
  b->border = 0;
  b->text_normal = b->text_hover = b->text_active = ctx->style.text.color;
  const bool clicked = nk_button_label(ctx, label);
  ctx->style.button = saved;
  return clicked;
}

const char* category_word(const UiText* text, NetworkCategory category) {
  switch (category) {
    case NETWORK_PRIVATE: return text->network_private;
    case NETWORK_DOMAIN: return text->network_domain;
    default: return text->network_public;
  }
}
}  // namespace

size_t wrap_text(char* out, size_t cap, const char* text, const nk_user_font* font, float width, int max_lines) {
  TextOut o = text_out(out, cap);
  const char* pos = text;
  for (int line = 0; line < max_lines; line++) {
    while (*pos == ' ') pos++;
    size_t rest = strlen(pos);
    while (rest > 0 && pos[rest - 1] == ' ') rest--;
    if (rest == 0) break;
    if (line > 0) out_text(&o, "\n");
    if (nk_ferry_text_fits(font, pos, (int)rest, width)) {
      out_span(&o, pos, rest);
      break;
    }
    if (line == max_lines - 1) {
      const size_t kept = text_fit(font, pos, rest, ELLIPSIS, width);
      out_span(&o, pos, kept);
      out_text(&o, ELLIPSIS);
      break;
    }
    // The longest run of whole words that fits; widths grow with the run.
    size_t take = 0;
    for (size_t i = 1; i < rest; i++) {
      if (pos[i] != ' ' || pos[i - 1] == ' ') continue;
      if (!nk_ferry_text_fits(font, pos, (int)i, width)) break;
      take = i;
    }
    if (take == 0) take = text_fit(font, pos, rest, "", width);
    while (take == 0 || (take < rest && utf8_is_continuation(pos[take]))) take++;  // a character at least
    out_span(&o, pos, take);
    pos += take;
  }
  return o.len;
}

void draw_address_row(nk_context* ctx, ShareSession* session, const UiText* text, NetworkStatus* network,
                      char* url_buffer, const char* shown, AddressRow row, float height, float scale) {
  nk_layout_row_dynamic(ctx, height, 1);
  char line[STATUS_LINE_SIZE];
  if (row == ROW_NO_NETWORK) {
    wrapped_text(ctx, text->no_network, ctx->style.text.color, scale);
  } else if (row == ROW_PHONE_CONNECTED) {
    char peer[SHARED_NAME_SIZE];
    shared_name_load(&session->transfers.last_peer, peer, sizeof peer);
    TextOut o = text_out(line, sizeof line);
    out_format(&o, text->phone_connected, peer);
    wrapped_text(ctx, line, ctx->style.text.color, scale);
  } else if (network->address_count > 1 && network->chosen >= 0) {
    const nk_style_button& b = ctx->style.button;
    const float inside = row_width(ctx, scale) - 2 * b.padding.x - 2 * b.rounding;
    adapter_line(line, sizeof line, &network->addresses[network->chosen], ctx->style.font, inside);
    if (flat_button(ctx, line)) network_status_next_address(network, url_buffer, session->port);
  } else {
    wrapped_text(ctx, shown, ctx->style.text.color, scale);
  }
}

void draw_help_row(nk_context* ctx, const UiText* text, NetworkStatus* network, const char* shown, HelpRow row,
                   float height, float scale) {
  char line[STATUS_LINE_SIZE];
  if (row == HELP_HINT) {
    nk_layout_row_dynamic(ctx, height, 1);
    TextOut o = text_out(line, sizeof line);
    out_format(&o, text->network_hint, shown);
    wrapped_text(ctx, line, ctx->style.text.color, scale);
    return;
  }
  if (row != HELP_FIREWALL) {
    nk_layout_row_dynamic(ctx, height, 1);  // a row with nothing in it: the next row starts below it
    return;
  }
  const bool all = network->firewall == FIREWALL_BLOCKS_ALL;
  TextOut o = text_out(line, sizeof line);
  out_format(&o, all ? text->firewall_blocks_all : text->firewall_blocks, category_word(text, network->category));
  if (all) {  // no rule FerryLink could add lets anything through: no button
    nk_layout_row_dynamic(ctx, height, 1);
    wrapped_text(ctx, line, ctx->style.text.ferry_accent, scale);
    return;
  }
  const nk_style_button& b = ctx->style.button;
  const float button = nk_ferry_text_width(ctx->style.font, text->allow, (int)strlen(text->allow)) + 2 * b.padding.x +
                       b.border + 2 * b.rounding + scaled(BUTTON_MARGIN, scale);
  const float room = row_width(ctx, scale) - ctx->style.window.spacing.x;
  nk_layout_row_begin(ctx, NK_STATIC, height, 2);
  nk_layout_row_push(ctx, room - button);
  wrapped_text(ctx, line, ctx->style.text.ferry_accent, scale);
  nk_layout_row_push(ctx, button);
  if (nk_button_label(ctx, text->allow)) network->allow_asked = 1;
  nk_layout_row_end(ctx);
}

void draw_failure_row(nk_context* ctx, const char* line, float height, float scale) {
  nk_layout_row_dynamic(ctx, height, 1);
  const nk_user_font* font = ctx->style.font;
  const float gap = scaled(LINE_GAP, scale);
  const int fit = font && font->height > 0 ? (int)((height + gap) / (font->height + gap)) : 1;
  wrapped_text(ctx, line, ctx->style.text.ferry_accent, scale, fit < 1 ? 1 : fit);
}
