// Windows, groups, row layout, scrollbars and the widgets drawn into them.
#include <cstring>

#include "toolkit/nk.h"
#include "toolkit/nk_internal.h"

using namespace nk_internal;

namespace {

// The unbounded clip a window starts with and ends on.
const struct nk_rect NULL_RECT = {-8192.0f, -8192.0f, 16384.0f, 16384.0f};

struct nk_rect whole_pixels(struct nk_rect r) {
  return nk_rect((float)(int)r.x, (float)(int)r.y, (float)(int)r.w, (float)(int)r.h);
}

// Rounded half away from zero, as the column arithmetic expects.
float fraction(float x) {
  // The result lies between -0.5 and 0.5 and can be negative: 2.25 gives 0.25, while 2.75 rounds
  // to 3 and gives -0.25.
  int rounded = x >= 0 ? (int)(x + 0.5f) : (int)(x - 0.5f);
  return x - (float)rounded;
}

// An FNV-1a hash, one xor and one multiply per byte. A null name hashes like an empty one. Windows
// compare the stored name as well, but a group is told apart by this hash alone.
nk_hash hash_name(const char* name) {
  nk_hash h = 2166136261u;
  for (const char* c = name ? name : ""; *c; ++c) h = (h ^ (unsigned char)*c) * 16777619u;
  return h;
}

// ---- Windows and their remembered state ----------------------------------------------
struct nk_window* find_window(struct nk_context* ctx, nk_hash hash, const char* name) {
  for (int i = 0; i < NK_MAX_WINDOWS; ++i) {
    struct nk_window* w = &ctx->windows[i];
    // The stored name was cut to this many bytes by create_window, so no more may be compared. Two
    // titles that differ only past the cut are still told apart by their hashes, which cover the
    // whole title.
    if (w->in_use && w->name == hash && std::strncmp(w->name_string, name, NK_WINDOW_MAX_NAME - 1) == 0) return w;
  }
  return nullptr;
}

struct nk_window* create_window(struct nk_context* ctx, nk_hash hash, const char* name) {
  for (int i = 0; i < NK_MAX_WINDOWS; ++i) {
    struct nk_window* w = &ctx->windows[i];
    if (w->in_use) continue;
    // Clearing the slot puts the scroll offset at the top and empties the list of groups. It also
    // supplies the terminating NUL for the name below, since strncpy writes none when the title
    // fills the space it is given.
    std::memset((void*)w, 0, sizeof(*w));
    w->in_use = nk_true;
    w->name = hash;
    std::strncpy(w->name_string, name, NK_WINDOW_MAX_NAME - 1);
    return w;
  }
  // With all slots in use nk_begin returns false, and the window is not shown.
  return nullptr;
}

// Finds or adds the remembered scroll offset of a group. Groups of one window whose titles hash
// alike share an entry and so scroll together. The returned pointer leads into the window itself,
// which lets the group's panel change the offset directly and find it again in the next frame.
struct nk_scroll* group_scroll(struct nk_window* win, nk_hash hash) {
  for (int i = 0; i < win->group_count; ++i)
    if (win->groups[i].name == hash) return &win->groups[i].scroll;
  // A full table makes nk_group_begin give up before it takes a cell from the parent's row.
  if (win->group_count >= NK_WINDOW_MAX_GROUPS) return nullptr;
  struct nk_group_scroll* g = &win->groups[win->group_count++];
  g->name = hash;
  g->scroll.x = g->scroll.y = 0;
  return &g->scroll;
}

// ---- Rows -------------------------------------------------------------------------------
void panel_layout(const struct nk_context* ctx, struct nk_panel* p, float height, int cols) {
  float spacing = ctx->style.window.spacing.y;
  p->row.index = 0;
  // Steps past the row being left, so this must run before the height is overwritten below. For a
  // panel's first row the old height is the top padding that panel_begin stored there.
  p->at_y += p->row.height;
  p->row.columns = cols;
  // The stored height includes the gap below the row: 30 pixels with a spacing of 4 are kept as
  // 34, and widget_space takes the 4 off again for the cell. A height of 0 asks for the minimum
  // that panel_begin worked out from the font.
  p->row.height = (height == 0.0f ? max_f(height, p->row.min_height) : height) + spacing;
  p->row.item_offset = 0;
}

void alloc_row(const struct nk_context* ctx, struct nk_panel* p) {
  // The stored height already includes the spacing that panel_layout adds, so it is taken off
  // first; otherwise each wrapped row would be taller than the one before.
  panel_layout(ctx, p, p->row.height - ctx->style.window.spacing.y, p->row.columns);
}

// Works out the cell at the row's current position. In the fixed layouts the position follows from
// the index alone, so calling this changes nothing in the row; the two pushed layouts also move
// item_offset on, so each call there uses up a cell.
void widget_space(struct nk_rect* bounds, const struct nk_context* ctx, struct nk_panel* p) {
  struct nk_vec2 spacing = ctx->style.window.spacing;
  struct nk_row_layout* row = &p->row;
  // The width left for cells once the gaps between columns are gone: 200 pixels, three columns and
  // a spacing of 4 leave 192.
  float space = p->bounds.w - (float)(row->columns > 1 ? row->columns - 1 : 0) * spacing.x;
  float item_width = 0, item_offset = 0, item_spacing = 0;
  switch (row->type) {
    case NK_LAYOUT_DYNAMIC_FIXED: {
      float w = max_f(1.0f, space) / (float)(row->columns > 0 ? row->columns : 1);
      item_offset = (float)row->index * w;
      // The width is adjusted by how far the cell's start lies from a whole pixel. With 100 pixels
      // for three cells, w is 33.33 and the offsets 0, 33.33 and 66.67 have fractions 0, 0.33 and
      // -0.33, so the widths are 33.33, 33.67 and 33.
      item_width = w + fraction(item_offset);
      item_spacing = (float)row->index * spacing.x;
    } break;
    case NK_LAYOUT_DYNAMIC_ROW: {
      float w = row->item_width * space;
      item_offset = row->item_offset;
      item_width = w + fraction(item_offset);
      // The gap is added to the running offset here, so item_spacing stays 0 for this layout.
      row->item_offset += w + spacing.x;
      // The share counts as used only when its cell is placed; nk_layout_row_push reads this sum
      // to tell what is left.
      row->filled += row->item_width;
      // alloc_space raises the index to 1 right after this, so a pushed dynamic row of two or more
      // columns does not look full to it, however many cells are placed. A row of one column does,
      // and wraps.
      row->index = 0;
    } break;
    case NK_LAYOUT_STATIC_FIXED:
      item_width = row->item_width;
      item_offset = (float)row->index * item_width;
      item_spacing = (float)row->index * spacing.x;
      break;
    case NK_LAYOUT_STATIC_ROW:
      item_width = row->item_width;
      item_offset = row->item_offset;
      item_spacing = (float)row->index * spacing.x;
      // Only widths are summed here, as the gaps come from the index above.
      row->item_offset += item_width;
      break;
  }
  bounds->w = item_width;
  bounds->h = row->height - spacing.y;
  bounds->y = p->at_y - (float)p->offset->y;
  bounds->x = p->at_x + item_offset + item_spacing;
  // Recorded before the horizontal scroll is taken off, so max_x measures the content itself and
  // does not change as the panel scrolls.
  if (bounds->x + bounds->w > p->max_x) p->max_x = bounds->x + bounds->w;
  bounds->x -= (float)p->offset->x;
}

// Takes the next cell; a full row is followed by one of the same height and columns.
void alloc_space(struct nk_rect* bounds, const struct nk_context* ctx, struct nk_panel* p) {
  // The wrap happens when a further cell is asked for, not when the row fills up, so a panel that
  // ends on a full row gets no empty row after it.
  if (p->row.index >= p->row.columns) alloc_row(ctx, p);
  widget_space(bounds, ctx, p);
  p->row.index++;
}

void row_layout(struct nk_context* ctx, enum nk_layout_format fmt, float height, int cols, float width) {
  struct nk_panel* p = current_panel(ctx);
  if (!p) return;
  // Starts a new row below the current one even when that one still has free cells. The type is
  // set only afterwards, as panel_layout leaves it alone.
  panel_layout(ctx, p, height, cols);
  p->row.type = fmt == NK_DYNAMIC ? NK_LAYOUT_DYNAMIC_FIXED : NK_LAYOUT_STATIC_FIXED;
  p->row.filled = 0;
  p->row.item_offset = 0;
  p->row.item_width = width;
}

// ---- Text inside a box ------------------------------------------------------------------
void widget_text(struct nk_command_buffer* out, struct nk_rect b, const char* text, int len, struct nk_vec2 padding,
                 struct nk_color bg, struct nk_color fg, nk_flags align, const struct nk_user_font* font) {
  if (!font) return;
  // Keeps the height left after the padding from going negative in a very low box.
  b.h = max_f(b.h, 2 * padding.y);
  struct nk_rect label = nk_rect(0, b.y + padding.y, 0, min_f(font->height, b.h - 2 * padding.y));
  float width = text_width(font, text, len) + 2 * padding.x;
  if (align & NK_TEXT_ALIGN_LEFT) {
    label.x = b.x + padding.x;
    label.w = max_f(0, b.w - 2 * padding.x);
  } else if (align & NK_TEXT_ALIGN_CENTERED) {
    // The measured width already holds the padding once on both sides, and it is added again here,
    // so the label box is the text plus four paddings.
    label.w = max_f(1, 2 * padding.x + width);
    label.x = b.x + padding.x + ((b.w - 2 * padding.x) - label.w) / 2;
    label.x = max_f(b.x + padding.x, label.x);
    // From here label.w briefly holds the right edge, cut to the box, and the next line turns it
    // back into a width. In a box at x 10 of width 100 without padding, a text of 40 gets x 40, a
    // right edge of 80 and a width of 40 again.
    label.w = min_f(b.x + b.w, label.x + label.w);
    if (label.w >= label.x) label.w -= label.x;
  } else if (align & NK_TEXT_ALIGN_RIGHT) {
    // A text too wide for the box starts at the left padding instead of running out on the left.
    label.x = max_f(b.x + padding.x, (b.x + b.w) - (2 * padding.x + width));
    label.w = width + 2 * padding.x;
  } else {
    // Without a horizontal alignment flag nothing is drawn, even when a vertical one is set.
    return;
  }
  if (align & NK_TEXT_ALIGN_MIDDLE) {
    // Centres one line of the font: a height of 16 in a box of 30 starts 15 - 8 = 7 pixels down.
    label.y = b.y + b.h / 2.0f - font->height / 2.0f;
    label.h = max_f(b.h / 2.0f, b.h - (b.h / 2.0f + font->height / 2.0f));
  } else if (align & NK_TEXT_ALIGN_BOTTOM) {
    label.y = b.y + b.h - font->height;
    label.h = font->height;
  }
  nk_draw_text(out, label, text, len, font, bg, fg);
}

// ---- Panels ------------------------------------------------------------------------------
struct nk_vec2 panel_padding(const struct nk_style* s, enum nk_panel_type type) {
  // panel_begin insets the content by this and panel_end uses it again to find the scrollbar's
  // place, so both must get the same value for a panel.
  return type == NK_PANEL_GROUP ? s->window.group_padding : s->window.padding;
}

// Draws the title strip and moves the panel's content area and first row below it. It has to run
// before panel_begin works out the clip, which is taken from the shrunken bounds. Without a font
// there is no strip and header_height stays 0.
void panel_header(struct nk_context* ctx, struct nk_panel* p, const char* title) {
  const struct nk_style_window* w = &ctx->style.window;
  const struct nk_user_font* font = ctx->style.font;
  if (!font) return;
  float height = font->height + 2 * w->header.padding.y + 2 * w->header.label_padding.y;
  struct nk_rect header = nk_rect(p->outer.x, p->outer.y, p->outer.w, height);
  p->header_height = height;
  p->at_y += height;
  p->bounds.y += height;
  p->bounds.h -= height;
  nk_fill_rect(canvas(ctx), header, 0, w->header.normal);
  struct nk_rect label = header;
  label.x += w->header.padding.x + w->header.label_padding.x;
  label.w = max_f(0, header.x + header.w - label.x);
  widget_text(canvas(ctx), label, title, (int)std::strlen(title), nk_vec2(0, 0), w->header.normal,
              w->header.label_normal, NK_TEXT_LEFT, font);
}

// Sets up the content area from the outside in: side padding, border, scrollbar, then header.
// After that it fills the background and narrows the clip to what is left. The caller has zeroed
// the panel, and points its offset at the remembered scroll position before any cell is placed.
void panel_begin(struct nk_context* ctx, struct nk_panel* p, struct nk_rect outer, nk_flags flags, const char* title,
                 enum nk_panel_type type) {
  const struct nk_style* s = &ctx->style;
  struct nk_vec2 pad = panel_padding(s, type);
  p->type = type;
  p->flags = flags;
  p->outer = outer;
  p->bounds = outer;
  p->bounds.x += pad.x;
  p->bounds.w -= 2 * pad.x;
  p->border = 0;
  if (flags & NK_WINDOW_BORDER) {
    p->border = type == NK_PANEL_GROUP ? s->window.group_border : s->window.border;
    p->bounds = shrink(p->bounds, p->border);
  }
  p->at_x = p->bounds.x;
  p->at_y = p->bounds.y;
  p->max_x = 0;
  p->header_height = p->footer_height = 0;
  std::memset((void*)&p->row, 0, sizeof(p->row));
  p->row.min_height = (s->font ? s->font->height : 0) + s->text.padding.y * 2 + s->window.min_row_height_padding * 2;
  // The top padding is entered as the height of a row that holds nothing. The first layout call
  // steps over it, so the padding belongs to the content and scrolls away with it.
  p->row.height = pad.y;
  p->has_scrolling = nk_true;
  if (!(flags & NK_WINDOW_NO_SCROLLBAR)) {
    // The scrollbar's room is set aside whether or not a bar will be drawn, so cells keep their
    // width when the content grows too long for the panel.
    p->bounds.w -= s->window.scrollbar_size.x;
    p->footer_height = s->window.scrollbar_size.y;
    p->bounds.h -= p->footer_height;
  }
  if ((flags & NK_WINDOW_TITLE) && title) panel_header(ctx, p, title);

  struct nk_rect body = outer;
  // The header has already been painted, so the background starts below it.
  body.y += p->header_height;
  body.h -= p->header_height;
  nk_fill_rect(canvas(ctx), body, s->window.rounding, s->window.fixed_background);

  struct nk_command_buffer* out = canvas(ctx);
  // Cut to the clip in force, which is the parent's for a group: a group partly scrolled out of
  // its parent cannot draw past the parent's edge. The scissor is pushed only after the background
  // fill, which also covers the padding outside the content area.
  p->clip = unify(out->clip, p->bounds.x, p->bounds.y, p->bounds.x + p->bounds.w, p->bounds.y + p->bounds.h);
  nk_push_scissor(out, p->clip);
}

// Mouse-button behaviour of a plain button over r: pressed this frame, press inside.
nk_bool button_behavior(nk_flags* state, struct nk_rect r, const struct nk_input* in) {
  *state = NK_WIDGET_STATE_INACTIVE;
  // Buttons and check boxes pass null when the mouse is not over their visible part: they are then
  // drawn at rest and cannot be clicked.
  if (!in) return nk_false;
  nk_bool clicked = nk_false;
  if (nk_input_is_mouse_hovering_rect(in, r)) {
    *state = NK_WIDGET_STATE_HOVERED;
    if (in->mouse.buttons[NK_BUTTON_LEFT].down) *state = NK_WIDGET_STATE_ACTIVE;
    // The press must have started inside r too, so moving onto the button with the mouse button
    // already held is no click.
    if (nk_input_has_mouse_click_in_rect(in, NK_BUTTON_LEFT, r))
      clicked = nk_input_is_mouse_pressed(in, NK_BUTTON_LEFT);
  }
  // Compares with the mouse's previous position to tell whether the pointer has just come onto the
  // rectangle.
  bool was_over = point_inside(in->mouse.prev, r);
  if ((*state & NK_WIDGET_STATE_HOVER) && !was_over)
    *state |= NK_WIDGET_STATE_ENTERED;
  else if (was_over)
    *state |= NK_WIDGET_STATE_LEFT;
  return clicked;
}

}  // namespace

// The focus order's steps, shared with the text field (toolkit/nk_edit.cpp).
namespace nk_internal {

// Takes the widget's place in the focus order; true when the focus is on it.
bool focus_take(struct nk_context* ctx) { return ctx->ferry_focus.count++ == ctx->ferry_focus.index; }

// The widget just placed was clicked: the focus moves to its place.
void focus_follow_click(struct nk_context* ctx) { ctx->ferry_focus.index = ctx->ferry_focus.count - 1; }

// Only a focus that shows can be pressed: Enter, a space typed this frame, or a press asked for.
bool focus_key_pressed(const struct nk_context* ctx) {
  // Tested first, so a hidden focus also ignores a press that was asked for.
  if (!ctx->ferry_focus.visible) return false;
  if (ctx->ferry_focus.pressed) return true;
  const struct nk_keyboard* k = &ctx->input.keyboard;
  // A space is looked for in the text typed this frame, by length and not up to a NUL, so an empty
  // text finds nothing.
  return nk_input_is_key_pressed(&ctx->input, NK_KEY_ENTER) ||
         std::memchr(k->text, ' ', (size_t)k->text_len) != nullptr;
}

// Tab has just moved the focus to a widget in a group: when it lies outside the group's visible
// part, the group scrolls so that it shows from the next frame on.
void focus_reveal(struct nk_context* ctx, struct nk_rect bounds) {
  struct nk_panel* p = current_panel(ctx);
  // Called for each focused control, but only the frame in which the focus moved may scroll.
  // Otherwise the group would jump back to the focused control whenever the user scrolled away
  // from it.
  if (!ctx->ferry_focus.moved || !p || p->type != NK_PANEL_GROUP) return;
  const float top = p->clip.y, bottom = p->clip.y + p->clip.h;
  float offset = (float)p->offset->y;
  // For a visible part from 100 to 300, a control at 290 of height 30 ends at 320 and scrolls the
  // group 20 further down. A control that sticks out on both sides is aligned by its top.
  if (bounds.y < top)
    offset -= top - bounds.y;
  else if (bounds.y + bounds.h > bottom)
    offset += bounds.y + bounds.h - bottom;
  // Held at 0 before the conversion, as a negative float has no defined unsigned value. The upper
  // limit is applied in do_scrollbarv when the group ends. Cells placed later in this frame
  // already use the new offset, since widget_space reads it through the same pointer.
  p->offset->y = (nk_uint)max_f(0, offset);
}

void draw_focus_ring(struct nk_context* ctx, struct nk_rect around, float rounding) {
  const struct nk_ferry_focus_style* f = &ctx->style.ferry_focus;
  nk_stroke_rect(canvas(ctx), around, rounding, f->thickness, f->ring);
}

struct nk_ferry_control* control_record(struct nk_context* ctx, enum nk_ferry_control_kind kind, struct nk_rect bounds,
                                        const char* label) {
  struct nk_ferry_controls* list = &ctx->ferry_controls;
  // A control that finds the list full still works and is drawn; it is only left out of the
  // description, so callers must check the pointer before marking the record.
  if (list->count >= NK_FERRY_CONTROLS_MAX) return nullptr;
  // Field by field: clearing the whole record, label and all, would be most of its cost.
  struct nk_ferry_control* c = &list->items[list->count++];
  c->kind = kind;
  c->bounds = bounds;
  c->state = 0;
  // Marks an entry outside the focus order, such as a label; control_begin replaces it with the
  // real place.
  c->place = -1;
  c->live = list->live;
  c->edit = nullptr;
  const struct nk_panel* p = current_panel(ctx);
  // The clip is cut to whole pixels just as in nk_widget, so an entry is marked hidden by the same
  // test that makes its widget invalid.
  if (p && !rects_intersect(whole_pixels(p->clip), bounds)) c->state |= NK_FERRY_HIDDEN;
  // Cut on a whole UTF-8 character: a reader must never get half of one.
  int len = label ? (int)std::strlen(label) : 0;
  // The loop steps back while the first byte left out is a continuation byte. With room for 10
  // bytes and a character in bytes 9 to 11, byte 10 is such a byte, so the length drops to 9 and
  // the whole character is left out.
  if (len > NK_FERRY_CONTROL_TEXT - 1) {
    len = NK_FERRY_CONTROL_TEXT - 1;
    while (len > 0 && ((unsigned char)label[len] & 0xC0) == 0x80) --len;
  }
  // Skipped for length 0, as the label may then be null, which memcpy must not be given.
  if (len > 0) std::memcpy(c->label, label, (size_t)len);
  c->label[len] = '\0';
  return c;
}

// A control takes its cell, its place in the focus order and its entry even when it is scrolled
// out of sight. That keeps the Tab order the same at any scroll position and lets the focus reach
// a hidden control. Callers therefore test the layout for NK_WIDGET_INVALID only after this
// returns.
struct control_start control_begin(struct nk_context* ctx, enum nk_ferry_control_kind kind, const char* label) {
  struct control_start start;
  start.layout = nk_widget(&start.bounds, ctx);
  // Read before focus_take, which raises the count.
  const int place = ctx->ferry_focus.count;
  start.focused = focus_take(ctx);
  // Done here and not after the caller's visibility test, because the control that needs scrolling
  // into view is often the one that is clipped.
  if (start.focused) focus_reveal(ctx, start.bounds);
  start.record = control_record(ctx, kind, start.bounds, label);
  if (start.record) {
    start.record->place = place;
    if (start.focused && ctx->ferry_focus.visible) start.record->state |= NK_FERRY_FOCUSED;
  }
  return start;
}

}  // namespace nk_internal

namespace {

// The check box's tick over the filled square, inside its padding.
void draw_tick(struct nk_command_buffer* out, struct nk_rect square, struct nk_vec2 padding, struct nk_color color) {
  const struct nk_rect r = nk_rect(square.x + padding.x, square.y + padding.y, max_f(0, square.w - 2 * padding.x),
                                   max_f(0, square.h - 2 * padding.y));
  // Start, low point and end of the tick as shares of the padded square, with y growing downwards.
  // In a padded square of 10 they are (1, 5), (4, 8) and (9, 1.5).
  const float points[] = {r.x + r.w * 0.1f, r.y + r.h * 0.5f, r.x + r.w * 0.4f,
                          r.y + r.h * 0.8f, r.x + r.w * 0.9f, r.y + r.h * 0.15f};
  // The stroke is a seventh of the square in whole pixels, at least 1: a square of 16 gives 2.
  nk_stroke_polyline(out, points, 3, max_f(1, (float)(int)(square.h / 7)), color);
}

// The whole track, the cursor in it, and the stretches of track above and below the cursor, where
// a click moves a page.
struct scrollbar_parts {
  struct nk_rect scroll, cursor, north, south;
};

// Dragging the cursor, clicking above or below it (a page), page keys and the wheel.
float scrollbar_behavior(nk_flags* state, struct nk_input* in, bool has_scrolling, const struct scrollbar_parts* sb,
                         float offset, float target, float step) {
  *state = NK_WIDGET_STATE_INACTIVE;
  if (!in) return offset;
  struct nk_mouse_button* left = &in->mouse.buttons[NK_BUTTON_LEFT];
  const struct nk_rect scroll = sb->scroll;
  // Tests where the press began, not where the mouse is now, so a drag goes on when the pointer
  // slips off the bar. This is why the drag below moves the remembered press along with the
  // cursor.
  bool grabbed = left->down && nk_input_has_mouse_click_in_rect(in, NK_BUTTON_LEFT, sb->cursor);
  if (nk_input_is_mouse_hovering_rect(in, scroll)) *state = NK_WIDGET_STATE_HOVERED;
  // The track pieces report their own hover state here; it is dropped so that the bar's colours
  // depend only on the bar as a whole.
  nk_flags ignored;
  if (grabbed && !left->clicked) {
    *state = NK_WIDGET_STATE_ACTIVE;
    // Mouse movement is scaled from track to content: with a track of 100 and a content of 400, a
    // move of 5 pixels scrolls by 20. The result stays within 0 to 300, where the last page shows.
    offset = clamp_f(0, offset + in->mouse.delta.y / scroll.h * target, target - scroll.h);
    // Keep the press on the cursor so the drag continues in the next frame.
    left->clicked_pos.y = scroll.y + offset / target * scroll.h + sb->cursor.h / 2.0f;
  } else if ((has_scrolling && nk_input_is_key_pressed(in, NK_KEY_SCROLL_UP)) ||
             button_behavior(&ignored, sb->north, in)) {
    // A page is the visible height, stopped at the top here and at the last full page below.
    offset = max_f(0, offset - scroll.h);
  } else if ((has_scrolling && nk_input_is_key_pressed(in, NK_KEY_SCROLL_DOWN)) ||
             button_behavior(&ignored, sb->south, in)) {
    offset = min_f(offset + scroll.h, target - scroll.h);
  } else if (has_scrolling) {
    // Reached only when there was no drag and no page step, so one frame scrolls in one way. A
    // positive wheel value lowers the offset: at offset 100 with a step of 30, a value of 1 leads
    // to 70.
    float wheel = in->mouse.scroll_delta.y;
    if (wheel != 0)
      offset = clamp_f(0, offset + step * -wheel, target - scroll.h);
    else if (nk_input_is_key_pressed(in, NK_KEY_SCROLL_START))
      offset = 0;
    else if (nk_input_is_key_pressed(in, NK_KEY_SCROLL_END))
      offset = target - scroll.h;
  }
  return offset;
}

void draw_scrollbar(struct nk_command_buffer* out, nk_flags state, const struct nk_style_scrollbar* s,
                    struct nk_rect scroll, struct nk_rect cursor) {
  struct nk_color bg = s->normal, fg = s->cursor_normal;
  // A state with both kinds of bits set gets the active colours, as this test comes first.
  if (state & NK_WIDGET_STATE_ACTIVED) {
    bg = s->active;
    fg = s->cursor_active;
  } else if (state & NK_WIDGET_STATE_HOVER) {
    bg = s->hover;
    fg = s->cursor_hover;
  }
  nk_fill_rect(out, scroll, s->rounding, bg);
  nk_stroke_rect(out, scroll, s->rounding, s->border, s->border_color);
  nk_fill_rect(out, cursor, s->rounding_cursor, fg);
  nk_stroke_rect(out, cursor, s->rounding_cursor, s->border_cursor, s->cursor_border_color);
}

// Draws a vertical scrollbar over scroll when target (the content height) exceeds
// it and returns the new offset; 0 and nothing drawn when everything fits.
float do_scrollbarv(struct nk_context* ctx, struct nk_rect scroll, bool has_scrolling, float offset, float target,
                    float step) {
  const struct nk_style_scrollbar* s = &ctx->style.scrollv;
  scroll.w = max_f(scroll.w, 1);
  scroll.h = max_f(scroll.h, 0);
  // Returning 0 takes a panel whose content now fits back to its top. Past this point target is
  // greater than 0, so it can be divided by.
  if (target <= scroll.h) return 0;
  step = min_f(step, scroll.h);
  // The remembered offset may lie past the end when the content has become shorter since the last
  // frame.
  offset = clamp_f(0, offset, target - scroll.h);
  struct scrollbar_parts sb;
  sb.scroll = scroll;
  // The cursor takes the same share of the track as the view does of the content. For a view of
  // 100 on a content of 400, without border and padding, it is 25 high, and at offset 100 it sits
  // 25 down the track.
  sb.cursor.h = max_f(scroll.h / target * scroll.h - (2 * s->border + 2 * s->padding.y), 0);
  sb.cursor.y = scroll.y + offset / target * scroll.h + s->border + s->padding.y;
  sb.cursor.w = scroll.w - (2 * s->border + 2 * s->padding.x);
  sb.cursor.x = scroll.x + s->border + s->padding.x;
  sb.north = nk_rect(scroll.x, scroll.y, scroll.w, max_f(sb.cursor.y - scroll.y, 0));
  sb.south = nk_rect(scroll.x, sb.cursor.y + sb.cursor.h, scroll.w,
                     max_f(scroll.y + scroll.h - (sb.cursor.y + sb.cursor.h), 0));
  nk_flags state = 0;
  offset = scrollbar_behavior(&state, &ctx->input, has_scrolling, &sb, offset, target, step);
  // Placed again from the new offset, so that the cursor is drawn where this frame's input has
  // moved it.
  sb.cursor.y = scroll.y + offset / target * scroll.h + s->border_cursor + s->padding.y;
  draw_scrollbar(canvas(ctx), state, s, scroll, sb.cursor);
  return offset;
}

// A group takes the wheel when hovered; the panels around it then leave it alone.
bool panel_takes_wheel(struct nk_context* ctx, struct nk_panel* p) {
  if (p->type != NK_PANEL_GROUP) return p->has_scrolling != 0;
  // The group must also reach into the window's visible area: its own bounds can lie partly or
  // wholly outside that when the window is scrolled.
  const struct nk_panel* root = &ctx->panels[0];
  if (!p->has_scrolling || !nk_input_is_mouse_hovering_rect(&ctx->input, p->bounds) ||
      !rects_intersect(p->bounds, root->clip))
    return false;
  // Groups end before the panels that hold them, so the innermost hovered group gets here first
  // and switches off those around it. The flag governs the scrolling keys as well as the wheel.
  for (struct nk_panel* q = ctx->panels; q < p; ++q) q->has_scrolling = nk_false;
  return true;
}

void panel_end(struct nk_context* ctx, struct nk_panel* p) {
  struct nk_command_buffer* out = canvas(ctx);
  // The window's scrollbar and border lie outside the content clip, so it is lifted first. For a
  // group, nk_group_end sets a wider clip before calling this.
  if (p->type == NK_PANEL_WINDOW) nk_push_scissor(out, NULL_RECT);
  // Adds the last row, which no later layout call has stepped over; without it the content would
  // measure one row too short.
  p->at_y += p->row.height;
  if (!(p->flags & NK_WINDOW_NO_SCROLLBAR)) {
    bool wheel = panel_takes_wheel(ctx, p);
    struct nk_vec2 pad = panel_padding(&ctx->style, p->type);
    // The bar fills the room panel_begin set aside. For an outer width of 200, a padding of 5 and
    // a bar of 10, the content runs from 5 to 185 and the bar from 190 to 200.
    struct nk_rect scroll =
        nk_rect(p->bounds.x + p->bounds.w + pad.x, p->bounds.y, ctx->style.window.scrollbar_size.x, p->bounds.h);
    // The content's height, measured from the top of the content area. at_y does not include the
    // scroll offset, so the height is the same at any scroll position.
    float target = (float)(int)(p->at_y - scroll.y);
    const float step = p->ferry_wheel_step > 0 ? p->ferry_wheel_step : scroll.h * 0.10f;
    float offset = do_scrollbarv(ctx, scroll, wheel, (float)p->offset->y, target, step);
    p->offset->y = (nk_uint)offset;
    // The wheel is used up even when the panel had nowhere to scroll, so a window ended later in
    // the frame does not react to it as well.
    if (wheel) ctx->input.mouse.scroll_delta.y = 0;
  }
  if (p->flags & NK_WINDOW_BORDER) {
    const struct nk_style_window* w = &ctx->style.window;
    struct nk_color color = p->type == NK_PANEL_GROUP ? w->group_border_color : w->border_color;
    nk_stroke_rect(out, p->outer, w->rounding, p->border, color);
  }
}

}  // namespace

// ---- Windows ---------------------------------------------------------------------------------
nk_bool nk_begin(struct nk_context* ctx, const char* title, struct nk_rect bounds, nk_flags flags) {
  if (!ctx || !title) return nk_false;
  // Cleared first, so that after a failed begin there is no current panel and widget calls do
  // nothing.
  ctx->current = nullptr;
  ctx->panel_depth = 0;
  nk_hash hash = hash_name(title);
  struct nk_window* win = find_window(ctx, hash, title);
  if (!win) win = create_window(ctx, hash, title);
  if (!win) return nk_false;
  win->bounds = bounds;
  win->flags = flags;
  win->seq = ctx->seq;
  win->buffer.base = &ctx->memory;
  // panel_begin cuts the new panel's clip to this one, so it has to be unbounded before that call.
  win->buffer.clip = NULL_RECT;
  win->buffer.use_clipping = nk_true;
  // The window's drawing commands start at the current end of the shared memory, as an empty
  // range.
  win->buffer.begin = win->buffer.end = win->buffer.last = ctx->memory.allocated;
  ctx->current = win;
  if (ctx->ferry_controls.seq != ctx->seq) {  // the frame's first window: a new description
    ctx->ferry_controls.seq = ctx->seq;
    ctx->ferry_controls.count = 0;
    ctx->ferry_controls.live = 0;
  }
  struct nk_panel* p = &ctx->panels[ctx->panel_depth++];
  // The panel keeps nothing from the last frame, not even a wheel step, which has to be set again
  // after each begin.
  std::memset((void*)p, 0, sizeof(*p));
  // The offset lives in the window and not in the panel, which is how the scroll position lasts
  // from frame to frame.
  p->offset = &win->scrollbar;
  panel_begin(ctx, p, win->bounds, flags, title, NK_PANEL_WINDOW);
  return nk_true;
}

void nk_end(struct nk_context* ctx) {
  // Does nothing without a window that was begun, so calling it after a failed nk_begin is
  // harmless.
  if (!ctx || !ctx->current || ctx->panel_depth <= 0) return;
  panel_end(ctx, &ctx->panels[0]);
  ctx->current = nullptr;
  ctx->panel_depth = 0;
}

struct nk_command_buffer* nk_window_get_canvas(const struct nk_context* ctx) {
  if (!ctx || !ctx->current) return nullptr;
  return canvas(ctx);
}

// ---- Layout -------------------------------------------------------------------------------
void nk_layout_row_dynamic(struct nk_context* ctx, float height, int cols) {
  row_layout(ctx, NK_DYNAMIC, height, cols, 0);
}

void nk_layout_row_static(struct nk_context* ctx, float height, int item_width, int cols) {
  row_layout(ctx, NK_STATIC, height, cols, (float)item_width);
}

// Opens a row whose cell widths are given one at a time: nk_layout_row_push sets the width, and
// the next widget takes a cell of that width. Until the first push the width is 0.
void nk_layout_row_begin(struct nk_context* ctx, enum nk_layout_format fmt, float row_height, int cols) {
  struct nk_panel* p = current_panel(ctx);
  if (!p) return;
  panel_layout(ctx, p, row_height, cols);
  p->row.type = fmt == NK_DYNAMIC ? NK_LAYOUT_DYNAMIC_ROW : NK_LAYOUT_STATIC_ROW;
  p->row.filled = 0;
  p->row.item_width = 0;
  p->row.item_offset = 0;
}

// A width in pixels for NK_STATIC; a share of the row for NK_DYNAMIC, where a
// share past what is left is ignored and 0 or less takes the rest.
void nk_layout_row_push(struct nk_context* ctx, float ratio_or_width) {
  struct nk_panel* p = current_panel(ctx);
  if (!p) return;
  if (p->row.type == NK_LAYOUT_STATIC_ROW) {
    p->row.item_width = ratio_or_width;
  } else if (p->row.type == NK_LAYOUT_DYNAMIC_ROW) {
    // With 0.75 of the row filled, a push of 0.5 would reach 1.25 and is dropped, so the next cell
    // keeps the width pushed before it. A push of 0 gives the remaining 0.25.
    if (ratio_or_width + p->row.filled > 1.0f) return;
    p->row.item_width = ratio_or_width > 0 ? min_f(ratio_or_width, 1.0f) : 1.0f - p->row.filled;
  }
}

void nk_layout_row_end(struct nk_context* ctx) {
  struct nk_panel* p = current_panel(ctx);
  if (!p) return;
  // Fixed rows are left alone, as a static one would lose the cell width it still needs.
  if (p->row.type != NK_LAYOUT_STATIC_ROW && p->row.type != NK_LAYOUT_DYNAMIC_ROW) return;
  p->row.item_width = 0;
  p->row.item_offset = 0;
}

// Skips cols cells; reaching the end of a row starts the next one, so a full
// row's worth of spacing leaves an empty row behind.
void nk_spacing(struct nk_context* ctx, int cols) {
  struct nk_panel* p = current_panel(ctx);
  if (!p || p->row.columns <= 0 || cols < 0) return;
  // In a row of three with two cells taken, skipping two gives 4 % 3 = 1 and 4 / 3 = 1: one new
  // row, with one cell of it skipped. A full row counts as well, so skipping 0 cells there already
  // starts the next one.
  int index = (p->row.index + cols) % p->row.columns;
  int rows = (p->row.index + cols) / p->row.columns;
  if (rows) {
    for (int i = 0; i < rows; ++i) alloc_row(ctx, p);
    cols = index;
  }
  // Fixed rows find a cell from its index, so setting that below is enough. The other layouts add
  // up widths as cells are placed, so the skipped cells must really be taken.
  if (p->row.type != NK_LAYOUT_DYNAMIC_FIXED && p->row.type != NK_LAYOUT_STATIC_FIXED) {
    struct nk_rect none;
    for (int i = 0; i < cols; ++i) alloc_space(&none, ctx, p);
  }
  // Set last, because alloc_space has changed the index in the loop above.
  p->row.index = index;
}

enum nk_widget_layout_states nk_widget(struct nk_rect* bounds, const struct nk_context* ctx) {
  struct nk_panel* p = current_panel(ctx);
  if (!bounds) return NK_WIDGET_INVALID;
  *bounds = nk_rect(0, 0, 0, 0);
  if (!p) return NK_WIDGET_INVALID;
  // The cell is used up before any visibility test, so the widgets that follow keep their places
  // however the panel is scrolled.
  alloc_space(bounds, ctx, p);
  *bounds = whole_pixels(*bounds);
  struct nk_rect c = whole_pixels(p->clip);
  if (!rects_intersect(c, *bounds)) return NK_WIDGET_INVALID;
  // Only the visible part of the cell reacts to the mouse: the half of a widget that is scrolled
  // out of its panel must not catch clicks meant for what lies there.
  struct nk_rect visible = unify(c, bounds->x, bounds->y, bounds->x + bounds->w, bounds->y + bounds->h);
  if (!point_inside(ctx->input.mouse.pos, visible)) return NK_WIDGET_ROM;
  return NK_WIDGET_VALID;
}

struct nk_rect nk_widget_bounds(const struct nk_context* ctx) {
  const struct nk_panel* p = current_panel(ctx);
  if (!p) return nk_rect(0, 0, 0, 0);
  // Taking a cell may start a new row or move the pushed offset on; on the copy this is lost
  // again. The scroll offset is shared through its pointer but only read.
  struct nk_panel peek = *p;  // the real panel's row stays where it is
  struct nk_rect bounds;
  alloc_space(&bounds, ctx, &peek);
  return whole_pixels(bounds);
}

// ---- Groups ----------------------------------------------------------------------------------
nk_bool nk_group_begin(struct nk_context* ctx, const char* title, nk_flags flags) {
  struct nk_panel* parent = current_panel(ctx);
  if (!parent || !title || ctx->panel_depth >= NK_MAX_PANEL_DEPTH) return nk_false;
  struct nk_scroll* scroll = group_scroll(ctx->current, hash_name(title));
  if (!scroll) return nk_false;
  struct nk_rect bounds;
  alloc_space(&bounds, ctx, parent);
  // The parent's cell is already taken, so the layout holds, but no panel has been opened.
  // nk_group_end may therefore be called only after a true result, or it would close a group
  // further out.
  if (!rects_intersect(parent->clip, bounds)) return nk_false;
  struct nk_panel* p = &ctx->panels[ctx->panel_depth++];
  std::memset((void*)p, 0, sizeof(*p));
  p->offset = scroll;
  panel_begin(ctx, p, bounds, flags, title, NK_PANEL_GROUP);
  return nk_true;
}

void nk_group_end(struct nk_context* ctx) {
  // Depth 1 is the window itself, which nk_end closes.
  if (!ctx || !ctx->current || ctx->panel_depth < 2) return;
  struct nk_panel* p = &ctx->panels[ctx->panel_depth - 1];
  const struct nk_panel* parent = &ctx->panels[ctx->panel_depth - 2];
  struct nk_command_buffer* out = canvas(ctx);
  // The scrollbar and border lie outside the content clip.
  struct nk_vec2 pad = panel_padding(&ctx->style, NK_PANEL_GROUP);
  struct nk_rect o = p->outer;
  nk_push_scissor(out, unify(parent->clip, o.x, o.y, o.x + o.w, o.y + o.h + pad.x));
  panel_end(ctx, p);
  // Widgets that follow in the parent need its clip back.
  nk_push_scissor(out, parent->clip);
  ctx->panel_depth--;
}

// ---- Ours: keyboard focus and wheel step ---------------------------------------------------------
void nk_ferry_wheel_step(struct nk_context* ctx, float pixels) {
  struct nk_panel* p = current_panel(ctx);
  // Affects only the panel open at the time of the call; 0 or less restores the default of a tenth
  // of the visible height.
  if (p) p->ferry_wheel_step = pixels > 0 ? pixels : 0;
}

// ---- Ours: the frame's description ---------------------------------------------------------------
void nk_ferry_live(struct nk_context* ctx, int region) {
  // Entries recorded from now on carry this number until it is set again; the frame's first window
  // resets it to 0.
  if (ctx) ctx->ferry_controls.live = region > 0 ? region : 0;
}

void nk_ferry_describe(struct nk_context* ctx, enum nk_ferry_control_kind kind, struct nk_rect bounds,
                       const char* label) {
  // Only adds an entry: it takes no cell from the row and no place in the focus order.
  if (ctx && current_panel(ctx)) control_record(ctx, kind, whole_pixels(bounds), label);
}

const struct nk_ferry_controls* nk_ferry_controls_of(const struct nk_context* ctx) {
  return ctx ? &ctx->ferry_controls : nullptr;
}

// ---- Widgets -----------------------------------------------------------------------------------
void nk_label_colored(struct nk_context* ctx, const char* text, nk_flags alignment, struct nk_color color) {
  struct nk_panel* p = current_panel(ctx);
  if (!p || !text) return;
  struct nk_rect bounds;
  alloc_space(&bounds, ctx, p);
  // An empty text still takes its cell, so it can serve as a filler, but it is not worth an entry
  // in the description.
  if (text[0] != '\0') control_record(ctx, NK_FERRY_LABEL, whole_pixels(bounds), text);
  widget_text(canvas(ctx), bounds, text, (int)std::strlen(text), ctx->style.text.padding, ctx->style.window.background,
              color, alignment, ctx->style.font);
}

void nk_label(struct nk_context* ctx, const char* text, nk_flags alignment) {
  // The check is needed here because the style is read before nk_label_colored can test the
  // context.
  if (ctx) nk_label_colored(ctx, text, alignment, ctx->style.text.color);
}

nk_bool nk_button_label(struct nk_context* ctx, const char* title) {
  if (!ctx || !title || !current_panel(ctx)) return nk_false;
  const struct control_start start = control_begin(ctx, NK_FERRY_BUTTON, title);
  const enum nk_widget_layout_states layout = start.layout;
  const struct nk_rect bounds = start.bounds;
  const bool focused = start.focused;
  if (layout == NK_WIDGET_INVALID) return nk_false;
  const struct nk_style_button* s = &ctx->style.button;
  const struct nk_input* in = layout == NK_WIDGET_ROM ? nullptr : &ctx->input;
  struct nk_rect touch = nk_rect(bounds.x - s->touch_padding.x, bounds.y - s->touch_padding.y,
                                 bounds.w + 2 * s->touch_padding.x, bounds.h + 2 * s->touch_padding.y);
  nk_flags state = 0;
  // A mouse click brings the focus to the button; a key press counts only when the focus is
  // already there and showing.
  nk_bool clicked = button_behavior(&state, touch, in);
  if (clicked)
    focus_follow_click(ctx);
  else if (focused && focus_key_pressed(ctx))
    clicked = nk_true;
  ctx->last_widget_state = state;

  struct nk_color bg = s->normal, fg = s->text_normal;
  // Hover is tested before active here, the reverse of the scrollbar, so a state with both kinds
  // of bits set gets the hover colours.
  if (state & NK_WIDGET_STATE_HOVER) {
    bg = s->hover;
    fg = s->text_hover;
  } else if (state & NK_WIDGET_STATE_ACTIVED) {
    bg = s->active;
    fg = s->text_active;
  }
  struct nk_command_buffer* out = canvas(ctx);
  nk_fill_rect(out, bounds, s->rounding, bg);
  nk_stroke_rect(out, bounds, s->rounding, s->border, s->border_color);
  float inset = s->border + s->rounding;
  struct nk_rect content = nk_rect(bounds.x + s->padding.x + inset, bounds.y + s->padding.y + inset,
                                   bounds.w - (2 * s->padding.x + s->border + s->rounding * 2),
                                   bounds.h - (2 * s->padding.y + s->border + s->rounding * 2));
  widget_text(out, content, title, (int)std::strlen(title), nk_vec2(0, 0), bg, fg, s->text_alignment, ctx->style.font);
  if (focused && ctx->ferry_focus.visible) {
    // The ring lies inside the button, so its corners are rounded less: a rounding of 4 with an
    // inset of 3 leaves 1.
    const float inset = ctx->style.ferry_focus.inset;
    draw_focus_ring(ctx, shrink(bounds, inset), max_f(0, s->rounding - inset));
  }
  return clicked;
}

namespace {
// Where a label too wide for `width` breaks onto a second line: the bytes before its last space
// that leaves a first line fitting `width`; `len` when the whole label fits or no space does.
int label_break(const struct nk_user_font* font, const char* label, int len, float width) {
  if (text_width(font, label, len) <= width) return len;
  // Later spaces overwrite earlier ones as long as the text before them fits. For "Keep all files"
  // at 10 pixels a character and a width of 90, the spaces at 4 and 8 both fit and 8 wins. The
  // caller skips the space itself.
  int cut = len;
  for (int i = 0; i < len; i++)
    if (label[i] == ' ' && text_width(font, label, i) <= width) cut = i;
  return cut;
}

nk_bool checkbox(struct nk_context* ctx, const char* label, nk_bool* active, bool may_wrap) {
  if (!ctx || !label || !active || !current_panel(ctx)) return nk_false;
  const struct control_start start = control_begin(ctx, NK_FERRY_CHECKBOX, label);
  const enum nk_widget_layout_states layout = start.layout;
  struct nk_rect bounds = start.bounds;
  const bool focused = start.focused;
  // Records the value before this frame's input; a flip further down toggles the mark again, so
  // the description ends up with the new value.
  if (start.record && *active) start.record->state |= NK_FERRY_CHECKED;
  if (layout == NK_WIDGET_INVALID) return nk_false;
  const struct nk_style_toggle* s = &ctx->style.checkbox;
  const struct nk_user_font* font = ctx->style.font;
  const float side = font ? font->height : 0;
  // A cell too small for the square is widened, so the square is never squeezed.
  bounds.w = max_f(bounds.w, side + 2 * s->padding.x);
  bounds.h = max_f(bounds.h, side + 2 * s->padding.y);

  // The whole cell takes the press, the label as well as the square.
  const struct nk_input* in = layout == NK_WIDGET_ROM ? nullptr : &ctx->input;
  struct nk_rect touch = nk_rect(bounds.x - s->touch_padding.x, bounds.y - s->touch_padding.y,
                                 bounds.w + 2 * s->touch_padding.x, bounds.h + 2 * s->touch_padding.y);
  nk_flags state = 0;
  const nk_bool before = *active;
  bool flip = button_behavior(&state, touch, in);
  if (flip)
    focus_follow_click(ctx);
  else
    flip = focused && focus_key_pressed(ctx);
  if (flip) {
    *active = !*active;
    state = NK_WIDGET_STATE_ACTIVE;
    if (start.record) start.record->state ^= NK_FERRY_CHECKED;
  }
  ctx->last_widget_state = state;

  struct nk_color bg = s->normal, cursor = s->cursor_normal, fg = s->text_normal;
  if (state & NK_WIDGET_STATE_HOVER) {
    bg = s->hover;
    cursor = s->cursor_hover;
    fg = s->text_hover;
  } else if (state & NK_WIDGET_STATE_ACTIVED) {
    bg = s->active;
    cursor = s->cursor_hover;
    fg = s->text_active;
  }
  // The square sits at the cell's left, centred in its height; the label follows it. A label
  // that may wrap and is too wide takes two lines when the cell is tall enough, the square beside
  // the first.
  const int len = (int)std::strlen(label);
  const float label_x = bounds.x + side + s->spacing;
  const float room = max_f(bounds.x + bounds.w, label_x) - label_x;
  // Two lines need a cell at least twice the font's height; in a lower one the label stays on one
  // line, however wide it is.
  const int first = may_wrap && bounds.h >= 2 * side ? label_break(font, label, len, room) : len;
  const float lines = first < len ? 2 : 1;
  // Centres the block of one or two lines. In a cell of 40 with a font of 16, a single line starts
  // 12 down; two lines start 4 down, with the second at 20.
  const struct nk_rect square = nk_rect(bounds.x, bounds.y + bounds.h / 2 - lines * side / 2, side, side);
  struct nk_rect text = nk_rect(label_x, square.y, room, side);

  struct nk_command_buffer* out = canvas(ctx);
  if (*active) {
    nk_fill_rect(out, square, 0, cursor);
    draw_tick(out, square, s->padding, s->ferry_tick);
  } else {
    nk_fill_rect(out, square, 0, bg);
    nk_stroke_rect(out, square, 0, s->border, s->border_color);
  }
  widget_text(out, text, label, first, nk_vec2(0, 0), s->text_background, fg, s->text_alignment, font);
  // The width the text really takes, cut to its room, and the wider of the two lines when it
  // wraps. It is needed only for the focus ring.
  float label_w = min_f(text_width(font, label, first), text.w);
  if (first < len) {
    const struct nk_rect second = nk_rect(text.x, text.y + side, text.w, side);
    const char* rest = label + first + 1;  // past the space the line broke at
    widget_text(out, second, rest, len - first - 1, nk_vec2(0, 0), s->text_background, fg, s->text_alignment, font);
    label_w = max_f(label_w, min_f(text_width(font, rest, len - first - 1), text.w));
  }
  if (focused && ctx->ferry_focus.visible) {
    // Around the label, as the system draws a check box's focus.
    const float inset = ctx->style.ferry_focus.inset;
    draw_focus_ring(ctx, nk_rect(text.x - inset, text.y - inset, label_w + 2 * inset, lines * side + 2 * inset), 0);
  }
  // True only in the frame in which the value flipped, by mouse or by key.
  return before != *active;
}

}  // namespace

nk_bool nk_checkbox_label(struct nk_context* ctx, const char* label, nk_bool* active) {
  return checkbox(ctx, label, active, false);
}

nk_bool nk_ferry_checkbox_wrap(struct nk_context* ctx, const char* label, nk_bool* active) {
  return checkbox(ctx, label, active, true);
}
