/*
 * Overwrites only colours in a style that is already built, so it has to run after whatever resets
 * that style, or the reset would undo it. Grounds and texts are set in the pairs the system
 * defines: button face with button text, highlight with highlight text, window with window text.
 */
#include "ui/window_contrast.h"

void window_style_high_contrast(nk_context* ctx, const SystemColors* c) {
  nk_style* s = &ctx->style;
  s->text.color = c->window_text;
  s->text.ferry_accent = c->hot_light;
  s->text.ferry_muted = c->gray_text;

  nk_style_button* b = &s->button;
  b->normal = b->text_background = c->button_face;
  b->text_normal = c->button_text;
  // The ground and the text on it change together; button text left on the highlight could vanish
  // in some schemes.
  b->hover = b->active = c->highlight;
  b->text_hover = b->text_active = c->highlight_text;
  b->border_color = c->button_text;

  // Ticked, the square is the highlight with its text's tick, as the system draws a selection.
  nk_style_toggle* t = &s->checkbox;
  t->normal = t->text_background = c->window;
  t->hover = t->active = c->window;
  t->border_color = c->window_text;
  t->cursor_normal = t->cursor_hover = c->highlight;
  t->ferry_tick = c->highlight_text;
  t->text_normal = t->text_hover = t->text_active = c->window_text;

  nk_style_edit* e = &s->edit;
  e->normal = e->hover = e->active = c->window;
  e->border_color = e->cursor_normal = c->window_text;
  e->text_normal = e->text_hover = e->text_active = c->window_text;
  e->selected_normal = c->highlight;
  e->selected_text_normal = c->highlight_text;

  nk_style_scrollbar* v = &s->scrollv;
  // Track and border share one colour, so the cursor alone stands out, in the colour the scheme
  // makes readable on a button face.
  v->normal = v->hover = v->active = v->border_color = c->button_face;
  v->cursor_normal = v->cursor_border_color = c->button_text;
  v->cursor_hover = v->cursor_active = c->highlight;

  nk_style_window* w = &s->window;
  w->header.normal = w->background = w->fixed_background = c->window;
  w->header.label_normal = c->window_text;
  w->border_color = w->group_border_color = c->window_text;

  s->ferry_focus.ring = c->highlight;
}
