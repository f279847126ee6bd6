// Small helpers shared by the toolkit's own files; not part of its interface.
#pragma once
#include "toolkit/nk.h"

namespace nk_internal {

inline float max_f(float a, float b) { return a > b ? a : b; }

inline float min_f(float a, float b) { return a < b ? a : b; }

inline float clamp_f(float lo, float v, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline bool rects_intersect(struct nk_rect a, struct nk_rect b) {
  return b.x < a.x + a.w && a.x < b.x + b.w && b.y < a.y + a.h && a.y < b.y + b.h;
}

inline bool point_inside(struct nk_vec2 p, struct nk_rect r) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

inline struct nk_rect shrink(struct nk_rect r, float amount) {
  r.x += amount;
  r.y += amount;
  r.w = max_f(0, r.w - 2 * amount);
  r.h = max_f(0, r.h - 2 * amount);
  return r;
}

// The part of a that lies within x0..x1, y0..y1, never negative in size.
inline struct nk_rect unify(struct nk_rect a, float x0, float y0, float x1, float y1) {
  struct nk_rect r;
  r.x = max_f(a.x, x0);
  r.y = max_f(a.y, y0);
  r.w = max_f(0, min_f(a.x + a.w, x1) - r.x);
  r.h = max_f(0, min_f(a.y + a.h, y1) - r.y);
  return r;
}

inline float text_width(const struct nk_user_font* font, const char* text, int len) {
  if (!font || !font->width || len <= 0) return 0;
  return font->width(font->userdata, font->height, text, len);
}

inline struct nk_panel* current_panel(const struct nk_context* ctx) {
  if (!ctx || !ctx->current || ctx->panel_depth <= 0) return nullptr;
  return const_cast<struct nk_panel*>(&ctx->panels[ctx->panel_depth - 1]);
}

inline struct nk_command_buffer* canvas(const struct nk_context* ctx) {
  return &const_cast<struct nk_context*>(ctx)->current->buffer;
}

// Keyboard focus (toolkit/nk_layout.cpp). Takes the widget's place in the focus order; true
// when the focus is on it.
bool focus_take(struct nk_context* ctx);
// The widget just placed was clicked: the focus moves to its place.
void focus_follow_click(struct nk_context* ctx);
// Only a focus that shows can be pressed: Enter, or a space typed this frame.
bool focus_key_pressed(const struct nk_context* ctx);
// Tab has just moved the focus to a widget in a group: the group scrolls it into view.
void focus_reveal(struct nk_context* ctx, struct nk_rect bounds);
void draw_focus_ring(struct nk_context* ctx, struct nk_rect around, float rounding);

// The preamble every focusable control shares: its cell, its place in the focus order (a group
// scrolls it into view when Tab brought the focus there), and its entry in the frame's
// description, which the caller may still mark (checked); `record` is null when the description
// is full.
struct control_start {
  enum nk_widget_layout_states layout;
  struct nk_rect bounds;
  bool focused;
  struct nk_ferry_control* record;
};
struct control_start control_begin(struct nk_context* ctx, enum nk_ferry_control_kind kind, const char* label);
// Appends a control to the frame's description; null when it is full.
struct nk_ferry_control* control_record(struct nk_context* ctx, enum nk_ferry_control_kind kind, struct nk_rect bounds,
                                        const char* label);

}  // namespace nk_internal
