/*
 * Rebuilds the style from its unscaled defaults, then multiplies its lengths by one factor through
 * a helper for each kind of widget. Starting over keeps repeated calls from compounding: a padding
 * of 4 at 1.5 is 6 after every call, not 9 after the second.
 */
#include "ui/window_scale.h"

#include <math.h>

#include "ui/window_style.h"

namespace {

void scale_vec(struct nk_vec2* v, float scale) {
  v->x = scaled(v->x, scale);
  v->y = scaled(v->y, scale);
}

void scale_button(nk_style_button* b, float scale) {
  b->border = scaled(b->border, scale);
  b->rounding = scaled(b->rounding, scale);
  scale_vec(&b->padding, scale);
  scale_vec(&b->touch_padding, scale);
}

void scale_toggle(nk_style_toggle* t, float scale) {
  scale_vec(&t->padding, scale);
  scale_vec(&t->touch_padding, scale);
  t->spacing = scaled(t->spacing, scale);
  t->border = scaled(t->border, scale);
}

void scale_edit(nk_style_edit* e, float scale) {
  e->border = scaled(e->border, scale);
  e->rounding = scaled(e->rounding, scale);
  e->cursor_size = scaled(e->cursor_size, scale);
  scale_vec(&e->padding, scale);
}

void scale_scrollbar(nk_style_scrollbar* s, float scale) {
  s->border = scaled(s->border, scale);
  s->rounding = scaled(s->rounding, scale);
  s->border_cursor = scaled(s->border_cursor, scale);
  s->rounding_cursor = scaled(s->rounding_cursor, scale);
  scale_vec(&s->padding, scale);
}

void scale_window(nk_style_window* w, float scale) {
  scale_vec(&w->header.padding, scale);
  scale_vec(&w->header.label_padding, scale);
  w->border = scaled(w->border, scale);
  w->group_border = scaled(w->group_border, scale);
  w->rounding = scaled(w->rounding, scale);
  w->min_row_height_padding = scaled(w->min_row_height_padding, scale);
  scale_vec(&w->spacing, scale);
  scale_vec(&w->scrollbar_size, scale);
  scale_vec(&w->padding, scale);
  scale_vec(&w->group_padding, scale);
}

}  // namespace

// The division is in floats: 144 / 96 gives 1.5, where whole numbers would give 1.
float scale_for_dpi(unsigned int dpi) { return dpi == 0 ? 1.0f : (float)dpi / (float)BASE_DPI; }

float scaled(float length, float scale) { return length * scale; }

// Halves round up: 14 at 1.25 is 17.5, which becomes 18.
int scaled_px(int px, float scale) { return (int)floorf((float)px * scale + 0.5f); }

void set_window_style(nk_context* ctx, float scale) {
  // Must come first, as it discards the lengths of the previous scale, and with them any high
  // contrast colours, which the caller has to apply again afterwards.
  nk_style_default(ctx);
  window_style_apply(ctx);
  nk_style* s = &ctx->style;
  scale_vec(&s->text.padding, scale);
  // Only these widget styles are scaled. A screen that starts using another kind, such as a
  // slider, needs its lengths scaled here too, or they stay at their 96 DPI size.
  scale_button(&s->button, scale);
  scale_toggle(&s->checkbox, scale);
  scale_edit(&s->edit, scale);
  scale_scrollbar(&s->scrollv, scale);
  scale_window(&s->window, scale);
  s->ferry_focus.thickness = scaled(s->ferry_focus.thickness, scale);
  s->ferry_focus.inset = scaled(s->ferry_focus.inset, scale);
}
