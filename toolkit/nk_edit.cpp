// Text editing: the edit buffer and the single-line text field with its clipboard keys.
#include <cstring>

#include "toolkit/nk.h"
#include "toolkit/nk_internal.h"

using namespace nk_internal;

// ---- Text editing ---------------------------------------------------------------------------
namespace {

int byte_at(const struct nk_str* s, int glyph) { return nk_utf_offset(s->buffer, s->bytes, glyph); }

void str_delete(struct nk_str* s, int glyph, int count) {
  int from = byte_at(s, glyph);
  int to = byte_at(s, glyph + count);
  std::memmove(s->buffer + from, s->buffer + to, (size_t)(s->bytes - to));
  s->bytes -= to - from;
  s->buffer[s->bytes] = '\0';
  s->len = nk_utf_len(s->buffer, s->bytes);
}

// False, changing nothing, when the text and its NUL would not fit.
bool str_insert(struct nk_str* s, int glyph, const char* text, int len) {
  if (len < 0 || s->bytes + len >= NK_TEXTEDIT_MAX_BYTES) return false;
  int at = byte_at(s, glyph);
  std::memmove(s->buffer + at + len, s->buffer + at, (size_t)(s->bytes - at));
  std::memcpy(s->buffer + at, text, (size_t)len);
  s->bytes += len;
  s->buffer[s->bytes] = '\0';
  s->len = nk_utf_len(s->buffer, s->bytes);
  return true;
}

int clamp_glyph(int v, int len) { return v < 0 ? 0 : (v > len ? len : v); }

void textedit_clamp(struct nk_text_edit* e) {
  int n = e->string.len;
  e->cursor = clamp_glyph(e->cursor, n);
  e->select_start = clamp_glyph(e->select_start, n);
  e->select_end = clamp_glyph(e->select_end, n);
}

bool has_selection(const struct nk_text_edit* e) { return e->select_start != e->select_end; }

int selection_bytes(const struct nk_text_edit* e, int* from) {
  int lo = e->select_start < e->select_end ? e->select_start : e->select_end;
  int hi = e->select_start < e->select_end ? e->select_end : e->select_start;
  *from = byte_at(&e->string, lo);
  return byte_at(&e->string, hi) - *from;
}

}  // namespace

void nk_textedit_init_default(struct nk_text_edit* edit) {
  if (!edit) return;
  std::memset((void*)edit, 0, sizeof(*edit));
  edit->mode = NK_TEXT_EDIT_MODE_INSERT;
}

void nk_textedit_delete(struct nk_text_edit* edit, int where, int len) {
  if (!edit || len <= 0) return;
  where = clamp_glyph(where, edit->string.len);
  str_delete(&edit->string, where, clamp_glyph(len, edit->string.len - where));
}

void nk_textedit_delete_selection(struct nk_text_edit* edit) {
  if (!edit) return;
  textedit_clamp(edit);
  if (!has_selection(edit)) return;
  int lo = edit->select_start < edit->select_end ? edit->select_start : edit->select_end;
  int hi = edit->select_start < edit->select_end ? edit->select_end : edit->select_start;
  nk_textedit_delete(edit, lo, hi - lo);
  edit->cursor = edit->select_start = edit->select_end = lo;
}

void nk_textedit_select_all(struct nk_text_edit* edit) {
  if (!edit) return;
  edit->select_start = 0;
  edit->select_end = edit->string.len;
}

nk_bool nk_textedit_cut(struct nk_text_edit* edit) {
  if (!edit || edit->mode == NK_TEXT_EDIT_MODE_VIEW || !has_selection(edit)) return nk_false;
  nk_textedit_delete_selection(edit);
  return nk_true;
}

nk_bool nk_textedit_paste(struct nk_text_edit* edit, const char* text, int len) {
  if (!edit || !text || len < 0) return nk_false;
  textedit_clamp(edit);
  int from = 0;
  int selected = has_selection(edit) ? selection_bytes(edit, &from) : 0;
  if (edit->string.bytes - selected + len >= NK_TEXTEDIT_MAX_BYTES) return nk_false;
  nk_textedit_delete_selection(edit);
  str_insert(&edit->string, edit->cursor, text, len);
  edit->cursor += nk_utf_len(text, len);
  edit->select_start = edit->select_end = edit->cursor;
  return nk_true;
}

int nk_ferry_textedit_paste_cut(struct nk_text_edit* edit, const char* text, int len) {
  if (!edit || !text || len < 0) return 0;
  textedit_clamp(edit);
  int from = 0;
  const int room =
      NK_TEXTEDIT_MAX_BYTES - 1 - edit->string.bytes + (has_selection(edit) ? selection_bytes(edit, &from) : 0);
  int cut = 0;
  nk_rune rune;
  while (cut < len) {
    const int glyph = nk_utf_decode(text + cut, &rune, len - cut);
    if (glyph <= 0 || cut + glyph > room) break;
    cut += glyph;
  }
  return nk_textedit_paste(edit, text, cut) ? cut : 0;
}

nk_bool nk_filter_default(const struct nk_text_edit* edit, nk_rune unicode) {
  (void)edit;
  (void)unicode;
  return nk_true;
}

// Typed text, glyph by glyph: filtered, no line breaks, replacing in replace mode.
void nk_textedit_text(struct nk_text_edit* edit, const char* text, int len) {
  if (!edit || !text || edit->mode == NK_TEXT_EDIT_MODE_VIEW) return;
  textedit_clamp(edit);
  int at = 0;
  while (at < len) {
    nk_rune rune;
    int glyph = nk_utf_decode(text + at, &rune, len - at);
    const char* g = text + at;
    at += glyph;
    if (rune == '\n' || (edit->filter && !edit->filter(edit, rune))) continue;
    if (has_selection(edit))
      nk_textedit_delete_selection(edit);
    else if (edit->mode == NK_TEXT_EDIT_MODE_REPLACE && edit->cursor < edit->string.len)
      nk_textedit_delete(edit, edit->cursor, 1);
    if (str_insert(&edit->string, edit->cursor, g, glyph)) edit->cursor++;
    edit->select_start = edit->select_end = edit->cursor;
  }
}

const char* nk_str_get_const(const struct nk_str* str) { return str ? str->buffer : ""; }
int nk_str_len(const struct nk_str* str) { return str ? str->len : 0; }
int nk_str_len_char(const struct nk_str* str) { return str ? str->bytes : 0; }

// ---- The text field -----------------------------------------------------------------------
namespace {

// A glyph and where its bytes start. Glyph positions are counted from the text's start, a walk
// over every byte before them: spans measured from an anchor walk only their own bytes, which
// keeps a frame of a field holding tens of thousands of glyphs cheap.
struct Anchor {
  int glyph;
  int byte;
};

Anchor anchor_at(const struct nk_str* s, int glyph) { return Anchor{glyph, byte_at(s, glyph)}; }

// The byte where `glyph` (at or after the anchor) starts.
int byte_from(const struct nk_str* s, Anchor a, int glyph) {
  return a.byte + nk_utf_offset(s->buffer + a.byte, s->bytes - a.byte, glyph - a.glyph);
}

// The width of the glyphs from the anchor to `to`.
float width_from(const struct nk_str* s, const struct nk_user_font* font, Anchor a, int to) {
  return text_width(font, s->buffer + a.byte, byte_from(s, a, to) - a.byte);
}

// The most glyphs from the anchor on that take at most x pixels. A width is measured over the
// whole span (milliseconds for a long one): the search looks no further than x glyphs, as no
// glyph of a readable font is narrower than a pixel, and halves its span each step.
int glyphs_within(const struct nk_str* s, const struct nk_user_font* font, Anchor from, float x) {
  int lo = from.glyph;
  int hi = x < (float)(s->len - from.glyph) ? from.glyph + (int)x + 1 : s->len;
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    if (width_from(s, font, from, mid) <= x)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// The glyph boundary nearest to x pixels right of the anchor.
int glyph_at_x(const struct nk_str* s, const struct nk_user_font* font, Anchor from, float x) {
  const int before = glyphs_within(s, font, from, x);
  if (before >= s->len) return before;
  const float left = width_from(s, font, from, before);
  const float right = width_from(s, font, from, before + 1);
  return x < (left + right) / 2 ? before : before + 1;
}

void move_cursor(struct nk_text_edit* e, int to, bool extend) {
  to = clamp_glyph(to, e->string.len);
  if (extend) {
    if (!has_selection(e)) e->select_start = e->cursor;
    e->select_end = to;
  } else {
    e->select_start = e->select_end = to;
  }
  e->cursor = to;
}

// Moves the first glyph shown so that the cursor lies inside a field `width` pixels wide, and no
// further than needed; once the text's end shows, as much as fits before it shows too. Only
// spans near the cursor are measured, but for the one search after a jump of the cursor.
void scroll_to_cursor(struct nk_text_edit* e, const struct nk_user_font* font, float width, float cursor_size) {
  const struct nk_str* s = &e->string;
  int first = clamp_glyph(e->ferry_first, e->cursor);
  Anchor shown = anchor_at(s, first);
  if (width_from(s, font, shown, e->cursor) + cursor_size > width) {
    int lo = first, hi = e->cursor;  // the fewest glyphs left out that let the cursor show
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (width_from(s, font, anchor_at(s, mid), e->cursor) + cursor_size <= width)
        hi = mid;
      else
        lo = mid + 1;
    }
    first = lo;
    shown = anchor_at(s, first);
  }
  // A rest of more bytes than the field has pixels cannot fit it: not measured.
  while (first > 0 && (float)(s->bytes - shown.byte) < width) {
    const Anchor before = anchor_at(s, first - 1);
    if (width_from(s, font, before, s->len) + cursor_size > width) break;
    first--;
    shown = before;
  }
  e->ferry_first = first;
}

void edit_clipboard(struct nk_text_edit* e, const struct nk_input* in, nk_flags flags) {
  if (!(flags & NK_EDIT_CLIPBOARD)) return;
  bool cut = nk_input_is_key_pressed(in, NK_KEY_CUT);
  if ((cut || nk_input_is_key_pressed(in, NK_KEY_COPY)) && e->clip.copy && has_selection(e)) {
    int from = 0;
    int len = selection_bytes(e, &from);
    e->clip.copy(e->clip.userdata, e->string.buffer + from, len);
    if (cut && !(flags & NK_EDIT_READ_ONLY)) nk_textedit_cut(e);
  }
  if (nk_input_is_key_pressed(in, NK_KEY_PASTE) && e->clip.paste && !(flags & NK_EDIT_READ_ONLY))
    e->clip.paste(e->clip.userdata, e);
}

nk_flags edit_keys(struct nk_text_edit* e, const struct nk_input* in, nk_flags flags) {
  bool shift = in->keyboard.keys[NK_KEY_SHIFT].down != 0;
  bool writable = !(flags & NK_EDIT_READ_ONLY);
  if (writable && in->keyboard.text_len > 0) nk_textedit_text(e, in->keyboard.text, in->keyboard.text_len);
  if (writable && nk_input_is_key_pressed(in, NK_KEY_DEL)) {
    if (has_selection(e))
      nk_textedit_delete_selection(e);
    else
      nk_textedit_delete(e, e->cursor, 1);
  }
  if (writable && nk_input_is_key_pressed(in, NK_KEY_BACKSPACE)) {
    if (has_selection(e))
      nk_textedit_delete_selection(e);
    else if (e->cursor > 0) {
      move_cursor(e, e->cursor - 1, false);
      nk_textedit_delete(e, e->cursor, 1);
    }
  }
  if (nk_input_is_key_pressed(in, NK_KEY_LEFT)) move_cursor(e, e->cursor - 1, shift);
  if (nk_input_is_key_pressed(in, NK_KEY_RIGHT)) move_cursor(e, e->cursor + 1, shift);
  if (nk_input_is_key_pressed(in, NK_KEY_TEXT_START) || nk_input_is_key_pressed(in, NK_KEY_TEXT_LINE_START))
    move_cursor(e, 0, shift);
  if (nk_input_is_key_pressed(in, NK_KEY_TEXT_END) || nk_input_is_key_pressed(in, NK_KEY_TEXT_LINE_END))
    move_cursor(e, e->string.len, shift);
  if (nk_input_is_key_pressed(in, NK_KEY_TEXT_SELECT_ALL)) nk_textedit_select_all(e);
  edit_clipboard(e, in, flags);
  if ((flags & NK_EDIT_SIG_ENTER) && nk_input_is_key_pressed(in, NK_KEY_ENTER)) {
    e->active = 0;
    return NK_EDIT_INACTIVE | NK_EDIT_DEACTIVATED | (writable ? NK_EDIT_COMMITED : 0);
  }
  return 0;
}

// Draws text[from, to) at *x and moves *x past it; a highlighted piece gets a backdrop.
void draw_piece(struct nk_command_buffer* out, const struct nk_user_font* font, struct nk_rect area, float* x,
                const char* text, int from, int to, bool highlight, struct nk_color bg, struct nk_color fg) {
  if (to <= from) return;
  float w = text_width(font, text + from, to - from);
  struct nk_rect r = nk_rect(*x, area.y, w, font->height);
  if (highlight) nk_fill_rect(out, r, 0, bg);
  nk_draw_text(out, r, text + from, to - from, font, bg, fg);
  *x += w;
}

int min_i(int a, int b) { return a < b ? a : b; }
int max_i(int a, int b) { return a > b ? a : b; }

void draw_edit(struct nk_command_buffer* out, const struct nk_style_edit* s, const struct nk_user_font* font,
               struct nk_rect bounds, const struct nk_text_edit* e) {
  nk_fill_rect(out, bounds, s->rounding, e->active ? s->active : s->normal);
  nk_stroke_rect(out, bounds, s->rounding, s->border, s->border_color);
  if (!font) return;
  float inset = s->padding.x + s->border;
  struct nk_rect area = nk_rect(bounds.x + inset, bounds.y + s->padding.y + s->border, bounds.w - 2 * inset,
                                bounds.h - 2 * (s->padding.y + s->border));
  struct nk_rect old = out->clip;
  nk_push_scissor(out, unify(old, area.x, area.y, area.x + area.w, area.y + area.h));
  const struct nk_str* str = &e->string;
  // Only the glyphs that show are drawn: from the first one to the one reaching past the edge.
  const Anchor first = anchor_at(str, clamp_glyph(e->ferry_first, str->len));
  const int last = glyphs_within(str, font, first, area.w);
  const int shown_from = first.byte;
  const int shown_to = byte_from(str, first, last < str->len ? last + 1 : last);
  float x = area.x;
  int from = 0;
  int len = has_selection(e) ? selection_bytes(e, &from) : 0;
  const int cuts[] = {shown_from, max_i(shown_from, min_i(from, shown_to)),
                      max_i(shown_from, min_i(from + len, shown_to)), shown_to};
  draw_piece(out, font, area, &x, str->buffer, cuts[0], cuts[1], false, s->normal, s->text_normal);
  draw_piece(out, font, area, &x, str->buffer, cuts[1], cuts[2], true, s->selected_normal, s->selected_text_normal);
  draw_piece(out, font, area, &x, str->buffer, cuts[2], cuts[3], false, s->normal, s->text_normal);
  if (e->active && !has_selection(e)) {
    float cx = area.x + width_from(str, font, first, e->cursor);
    nk_fill_rect(out, nk_rect(cx, area.y, s->cursor_size, font->height), 0, s->cursor_normal);
  }
  nk_push_scissor(out, old);
}

}  // namespace

nk_flags nk_edit_buffer(struct nk_context* ctx, nk_flags flags, struct nk_text_edit* edit, nk_plugin_filter filter) {
  if (!ctx || !edit || !current_panel(ctx)) return 0;
  const struct control_start start = control_begin(ctx, NK_FERRY_EDIT, "");
  const enum nk_widget_layout_states layout = start.layout;
  const struct nk_rect bounds = start.bounds;
  const bool focused = start.focused;
  if (start.record) start.record->edit = edit;
  if (layout == NK_WIDGET_INVALID) return 0;
  const struct nk_input* in = &ctx->input;
  const struct nk_user_font* font = ctx->style.font;
  const struct nk_style_edit* style = &ctx->style.edit;
  edit->filter = filter;
  if (flags & NK_EDIT_CLIPBOARD) edit->clip = ctx->clip;
  textedit_clamp(edit);

  unsigned char was_active = edit->active;
  const struct nk_mouse_button* left = &in->mouse.buttons[NK_BUTTON_LEFT];
  bool press = left->down && left->clicked;
  if (press) {
    edit->active = point_inside(in->mouse.pos, bounds) ? 1 : 0;
    if (edit->active) focus_follow_click(ctx);
  } else if (ctx->ferry_focus.moved) {
    edit->active = focused ? 1 : 0;  // Tab onto the field, or off it
  }
  // A field typed into holds the keyboard focus, ring or not.
  if (start.record && edit->active) start.record->state |= NK_FERRY_FOCUSED;
  const float inset = style->padding.x + style->border;
  if (press && edit->active) {
    float x = in->mouse.pos.x - (bounds.x + inset);
    const Anchor shown = anchor_at(&edit->string, clamp_glyph(edit->ferry_first, edit->string.len));
    move_cursor(edit, glyph_at_x(&edit->string, font, shown, x), false);
    if (!was_active && (flags & NK_EDIT_AUTO_SELECT)) nk_textedit_select_all(edit);
  }
  if (flags & NK_EDIT_READ_ONLY)
    edit->mode = NK_TEXT_EDIT_MODE_VIEW;
  else if ((flags & NK_EDIT_ALWAYS_INSERT_MODE) || edit->mode == NK_TEXT_EDIT_MODE_VIEW)
    edit->mode = NK_TEXT_EDIT_MODE_INSERT;

  nk_flags result = 0;
  if (edit->active) result = edit_keys(edit, in, flags);
  if (!result) {
    result = edit->active ? NK_EDIT_ACTIVE : NK_EDIT_INACTIVE;
    if (was_active != edit->active) result |= edit->active ? NK_EDIT_ACTIVATED : NK_EDIT_DEACTIVATED;
  }
  scroll_to_cursor(edit, font, bounds.w - 2 * inset, style->cursor_size);
  draw_edit(canvas(ctx), style, font, bounds, edit);
  if (focused && ctx->ferry_focus.visible) {
    const float ring = ctx->style.ferry_focus.inset;
    draw_focus_ring(ctx, shrink(bounds, ring), max_f(0, style->rounding - ring));
  }
  return result;
}
