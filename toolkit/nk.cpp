// Context, input, command memory, canvas pushes and the value helpers.
#include "toolkit/nk.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "toolkit/nk_internal.h"

using nk_internal::rects_intersect;
using nk_internal::text_width;

namespace {

// Records hold pointers, sizes and floats; every record starts on this boundary.
constexpr nk_size COMMAND_ALIGN = alignof(std::max_align_t);
// The Unicode replacement character. Text that really contains U+FFFD decodes to the same value,
// so a caller cannot tell it from malformed input by the rune alone.
constexpr nk_rune UTF_INVALID = 0xFFFD;
// The longest UTF-8 sequence in bytes. The tables indexed by sequence length have one entry more,
// so that the length itself is the index.
constexpr int UTF_SIZE = 4;

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Float to record field without overflowing the narrow integer types.
short to_short(float v) {
  // Written as a negation so that NaN, for which every comparison is false, is caught here too;
  // converting it or an out-of-range float to an integer is undefined. In range the fraction is
  // dropped: 10.9 gives 10 and -0.5 gives 0.
  if (!(v > -32768.0f)) return -32768;
  if (v > 32767.0f) return 32767;
  return (short)v;
}

unsigned short to_ushort(float v) {
  // Zero, negative values and NaN all end as 0. Above that the fraction is dropped, so 2.9 gives 2
  // and 0.7 gives 0.
  if (!(v > 0.0f)) return 0;
  if (v > 65535.0f) return 65535;
  return (unsigned short)v;
}

// The position and size every boxed command record carries, in whole pixels.
template <typename Command>
void set_box(Command* cmd, struct nk_rect rect) {
  cmd->x = to_short(rect.x);
  cmd->y = to_short(rect.y);
  cmd->w = to_ushort(rect.w);
  cmd->h = to_ushort(rect.h);
}

// Rounds up to a multiple of COMMAND_ALIGN, which must be a power of two for the mask to work.
// With a boundary of 16, 37 becomes 52 and is masked to 48, while 48 stays 48.
nk_size align_up(nk_size n) { return (n + COMMAND_ALIGN - 1) & ~(COMMAND_ALIGN - 1); }

// The left and top edges belong to the rectangle, the right and bottom ones do not, so a point on
// the border between two adjoining rectangles is in just one of them.
bool point_inside(float px, float py, struct nk_rect r) {
  return px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h;
}

// Tests against the rectangle last given to nk_push_scissor, and lets everything through while
// use_clipping is off.
bool clipped_away(const struct nk_command_buffer* b, struct nk_rect r) {
  return b->use_clipping && !rects_intersect(r, b->clip);
}

// Grows the command memory to hold at least need bytes; false past the cap.
bool memory_reserve(struct nk_buffer* m, nk_size need) {
  // Growing moves the block, so pointers to earlier records die with it. That is why records and
  // the command buffer refer to each other by offset.
  if (need <= m->size) return true;
  if (need > NK_COMMAND_MEMORY_MAX) return false;
  nk_size size = m->size ? m->size : NK_COMMAND_MEMORY_INITIAL;
  while (size < need) size *= 2;
  // Doubling may overshoot the cap. Cutting back to it still leaves room, since need was checked
  // against the same cap above.
  if (size > NK_COMMAND_MEMORY_MAX) size = NK_COMMAND_MEMORY_MAX;
  // The new block is obtained before the old one is touched: on failure the records made so far
  // stay intact and the caller just drops its shape.
  nk_byte* grown = (nk_byte*)std::malloc(size);
  if (!grown) return false;
  if (m->memory) std::memcpy(grown, m->memory, m->allocated);
  std::free(m->memory);
  m->memory = grown;
  m->size = size;
  return true;
}

// Appends a zeroed record of size bytes; null when the memory is exhausted.
void* command_push(struct nk_command_buffer* b, enum nk_command_type type, nk_size size) {
  if (!b || !b->base) return nullptr;
  struct nk_buffer* m = b->base;
  // With a boundary of 16, 37 bytes used and a record of 40, the record starts at 48, the bytes
  // from 37 to 88 are zeroed, allocated becomes 88 and next 96. The following push aligns 88 to 96
  // as well, so next already names the place where that record will start.
  nk_size start = align_up(m->allocated);
  if (!memory_reserve(m, start + size)) return nullptr;
  struct nk_command* cmd = (struct nk_command*)(m->memory + start);
  // The alignment gap before the record is zeroed with it: a frame that draws the same as the
  // last one is then the same bytes, which the window compares to skip drawing it again.
  std::memset(m->memory + m->allocated, 0, start + size - m->allocated);
  cmd->type = type;
  cmd->next = align_up(start + size);
  // Left unaligned on purpose of the walk: the last record's next is never below allocated, which
  // is how nk__next knows the end.
  m->allocated = start + size;
  b->last = start;
  b->end = cmd->next;
  return cmd;
}

// The pointer returned lies in the command memory and holds only until a later push makes that
// memory grow, so callers fill the record at once.
template <typename T>
T* push_record(struct nk_command_buffer* b, enum nk_command_type type) {
  return (T*)command_push(b, type, sizeof(T));
}

struct nk_vec2i point(float x, float y) {
  struct nk_vec2i p;
  p.x = to_short(x);
  p.y = to_short(y);
  return p;
}

// Point-list records: the header part plus count points.
template <typename T>
T* push_points(struct nk_command_buffer* b, enum nk_command_type type, const float* points, int count) {
  // The record keeps its count in an unsigned short, hence the upper limit. A count of 0 with a
  // non-null array is accepted and gives a record without points.
  if (!points || count < 0 || count > 65535) return nullptr;
  nk_size size = offsetof(T, points) + sizeof(struct nk_vec2i) * (nk_size)count;
  // With few points the sum can fall short of the whole struct, and the record must cover all of T
  // because it is written through a T pointer.
  if (size < sizeof(T)) size = sizeof(T);
  T* cmd = (T*)command_push(b, type, size);
  if (!cmd) return nullptr;
  cmd->point_count = (unsigned short)count;
  struct nk_vec2i* out = cmd->points;
  // The input is a flat list of x, y pairs, so count points read 2 * count floats.
  for (int i = 0; i < count; ++i) out[i] = point(points[2 * i], points[2 * i + 1]);
  return cmd;
}

// Bytes of the longest glyph-aligned prefix that is at most space wide.
int text_clamp(const struct nk_user_font* font, const char* text, int len, float space) {
  // Measures the whole prefix anew for each glyph instead of adding up glyph widths, so the result
  // agrees with how the font measures a run. If every glyph is 12 wide and space is 30, the
  // prefixes are 12, 24 and 36, and the bytes of two glyphs are returned. The result is 0 when not
  // even the first glyph fits.
  int fit = 0;
  int at = 0;
  while (at < len) {
    nk_rune rune;
    int glyph = nk_utf_decode(text + at, &rune, len - at);
    if (glyph <= 0) break;
    if (text_width(font, text, at + glyph) > space) break;
    at += glyph;
    fit = at;
  }
  return fit;
}

// Sets only the fields named here, and the font is not among them. Any other field keeps what it
// had, which is zero when nk_init_default calls this after its memset.
void style_default(struct nk_style* s) {
  const struct nk_color text = nk_rgb(175, 175, 175);
  const struct nk_color window = nk_rgb(45, 45, 45);
  const struct nk_color header = nk_rgb(40, 40, 40);
  const struct nk_color border = nk_rgb(65, 65, 65);
  const struct nk_color edit = nk_rgb(38, 38, 38);
  const struct nk_color scrollbar = nk_rgb(40, 40, 40);
  const struct nk_color scroll_cursor = nk_rgb(100, 100, 100);

  s->text.color = text;
  s->text.padding = nk_vec2(0, 0);
  // Both extra text colours start equal to the plain one, so text drawn with them looks ordinary
  // until a caller sets them.
  s->text.ferry_accent = s->text.ferry_muted = text;

  struct nk_style_button* b = &s->button;
  b->normal = nk_rgb(50, 50, 50);
  b->hover = nk_rgb(40, 40, 40);
  b->active = nk_rgb(35, 35, 35);
  b->border_color = border;
  b->text_background = b->normal;
  b->text_normal = b->text_hover = b->text_active = text;
  b->text_alignment = NK_TEXT_CENTERED;
  b->border = 1;
  b->rounding = 4;
  b->padding = nk_vec2(2, 2);
  b->touch_padding = nk_vec2(0, 0);

  // Off, an empty box (its outline, the window inside); on, filled light with a dark tick.
  struct nk_style_toggle* t = &s->checkbox;
  t->normal = window;
  t->hover = t->active = nk_rgb(60, 60, 60);
  t->border_color = text;
  t->cursor_normal = text;
  t->cursor_hover = nk_rgb(200, 200, 200);
  t->text_normal = t->text_hover = t->text_active = text;
  t->text_background = window;
  t->text_alignment = NK_TEXT_LEFT;
  t->padding = nk_vec2(2, 2);
  t->touch_padding = nk_vec2(0, 0);
  t->spacing = 4;
  t->border = 1;
  t->ferry_tick = window;

  s->ferry_focus.ring = text;
  s->ferry_focus.thickness = 2;
  s->ferry_focus.inset = 2;

  struct nk_style_edit* e = &s->edit;
  e->normal = e->hover = e->active = edit;
  e->border_color = border;
  e->cursor_normal = text;
  e->text_normal = e->text_hover = e->text_active = text;
  // Selected text swaps the two colours of the field: the text colour becomes the background and
  // the field's dark colour the letters.
  e->selected_normal = text;
  e->selected_text_normal = edit;
  e->border = 1;
  e->rounding = 0;
  e->cursor_size = 4;
  e->padding = nk_vec2(4, 4);

  struct nk_style_scrollbar* v = &s->scrollv;
  // The track looks the same in every state; only the cursor reacts, going from 100 to 120 under
  // the pointer and 150 while active.
  v->normal = v->hover = v->active = scrollbar;
  v->border_color = scrollbar;
  v->cursor_normal = scroll_cursor;
  v->cursor_hover = nk_rgb(120, 120, 120);
  v->cursor_active = nk_rgb(150, 150, 150);
  v->cursor_border_color = scroll_cursor;
  v->border = v->rounding = v->border_cursor = v->rounding_cursor = 0;
  v->padding = nk_vec2(0, 0);

  struct nk_style_window* w = &s->window;
  w->header.normal = header;
  w->header.label_normal = text;
  w->header.padding = nk_vec2(4, 4);
  w->header.label_padding = nk_vec2(4, 4);
  w->background = w->fixed_background = window;
  w->border_color = w->group_border_color = border;
  w->border = 2;
  w->group_border = 1;
  w->rounding = 0;
  w->min_row_height_padding = 8;
  w->spacing = nk_vec2(4, 4);
  w->scrollbar_size = nk_vec2(10, 10);
  w->padding = nk_vec2(4, 4);
  w->group_padding = nk_vec2(4, 4);
}

}  // namespace

// ---- Value helpers -------------------------------------------------------------
struct nk_rect nk_rect(float x, float y, float w, float h) {
  // The function bears its type's name and hides it, so the type has to be written with the struct
  // keyword. The same goes for nk_vec2.
  struct nk_rect r = {x, y, w, h};
  return r;
}

struct nk_vec2 nk_vec2(float x, float y) {
  struct nk_vec2 v = {x, y};
  return v;
}

struct nk_color nk_rgba(int r, int g, int b, int a) {
  struct nk_color c;
  // Clamped before narrowing: 300 becomes 255, where a bare conversion to a byte would wrap it to
  // 44.
  c.r = (nk_byte)clamp_int(r, 0, 255);
  c.g = (nk_byte)clamp_int(g, 0, 255);
  c.b = (nk_byte)clamp_int(b, 0, 255);
  c.a = (nk_byte)clamp_int(a, 0, 255);
  return c;
}

struct nk_color nk_rgb(int r, int g, int b) {
  return nk_rgba(r, g, b, 255);
}

nk_handle nk_handle_ptr(void* ptr) {
  nk_handle h;
  h.ptr = ptr;
  return h;
}

nk_handle nk_handle_id(int id) {
  nk_handle h;
  // ptr is cleared first so that no part of the handle stays unset, and id is written last so that
  // it stands even if the two share storage.
  h.ptr = nullptr;
  h.id = id;
  return h;
}

float nk_sin(float x) { return std::sin(x); }
float nk_cos(float x) { return std::cos(x); }

// ---- UTF-8 ------------------------------------------------------------------------
int nk_utf_decode(const char* text, nk_rune* rune, int len) {
  *rune = UTF_INVALID;
  // Returns the bytes to step over. It is 0 only when there is no text, so a loop over non-empty
  // text always advances. The rune is set to invalid beforehand, which lets every early return
  // leave without touching it.
  if (!text || len <= 0) return 0;
  const unsigned char* s = (const unsigned char*)text;
  int n = s[0] < 0x80 ? 1 : (s[0] >> 5) == 0x6 ? 2 : (s[0] >> 4) == 0xE ? 3 : (s[0] >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || n > len) return 1;  // a stray or cut byte counts as one invalid glyph
  // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four. For C3 91, C3 gives 3, and adding the low six bits of 91 makes 0xD1.
  nk_rune r = n == 1 ? s[0] : (nk_rune)(s[0] & (0x7F >> n));
  for (int i = 1; i < n; ++i) {
    // Only the lead byte is consumed, so the byte that broke the sequence is read again as a start
    // of its own: C3 followed by A gives one invalid glyph and then A.
    if ((s[i] & 0xC0) != 0x80) return 1;
    r = (r << 6) | (s[i] & 0x3F);
  }
  // The smallest code point that needs each length. C0 80 decodes to 0, which is below 0x80, so
  // this overlong form is invalid; unlike a broken sequence it is stepped over whole.
  static const nk_rune min_for_length[UTF_SIZE + 1] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = r >= min_for_length[n] && r <= 0x10FFFF && (r < 0xD800 || r > 0xDFFF);
  *rune = valid ? r : UTF_INVALID;
  return n;
}

int nk_utf_encode(nk_rune rune, char* out, int size) {
  // Surrogates and values past the Unicode range have no UTF-8 form. They give 0, as does a buffer
  // that is null or too small, and nothing is written in either case.
  if (rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return 0;
  int n = rune < 0x80 ? 1 : rune < 0x800 ? 2 : rune < 0x10000 ? 3 : 4;
  if (!out || n > size) return 0;
  static const unsigned char lead[UTF_SIZE + 1] = {0, 0, 0xC0, 0xE0, 0xF0};
  // Filled from the back, six bits at a time, until only the lead byte's bits remain. 0xD1 writes
  // 91 last in the pair, leaves 3, and 3 with the lead mark C0 gives C3. No terminator is added.
  for (int i = n - 1; i > 0; --i) {
    out[i] = (char)(0x80 | (rune & 0x3F));
    rune >>= 6;
  }
  out[0] = (char)(n == 1 ? rune : (lead[n] | rune));
  return n;
}

// Counts malformed bytes by the same steps as nk_utf_offset, so glyph numbers from one can be used
// with the other.
int nk_utf_len(const char* text, int len) {
  int glyphs = 0;
  int at = 0;
  nk_rune rune;
  while (at < len) {
    at += nk_utf_decode(text + at, &rune, len - at);
    ++glyphs;
  }
  return glyphs;
}

// Turns a glyph number into a byte offset. With a one-byte, a two-byte and another one-byte
// letter, glyph 2 is at offset 3. A number past the end gives the end of the text, and a negative
// one gives 0.
int nk_utf_offset(const char* text, int len, int glyph) {
  int at = 0;
  nk_rune rune;
  for (int i = 0; i < glyph && at < len; ++i) at += nk_utf_decode(text + at, &rune, len - at);
  return at;
}

// ---- Context ------------------------------------------------------------------------
nk_bool nk_init_default(struct nk_context* ctx, const struct nk_user_font* font) {
  if (!ctx) return nk_false;
  // Old contents are overwritten without being read, so ctx may be uninitialised. A context
  // already in use must go through nk_free first, or its command memory is lost.
  std::memset((void*)ctx, 0, sizeof(*ctx));
  style_default(&ctx->style);
  ctx->style.font = font;
  // After the memset an index and a request of 0 would mean the first place; this sets both to -1,
  // for none.
  nk_ferry_focus_clear(ctx);
  return memory_reserve(&ctx->memory, NK_COMMAND_MEMORY_INITIAL) ? nk_true : nk_false;
}

void nk_free(struct nk_context* ctx) {
  if (!ctx) return;
  std::free(ctx->memory.memory);
  // Zeroing also drops the freed pointer, so a second nk_free does no harm.
  std::memset((void*)ctx, 0, sizeof(*ctx));
}

void nk_clear(struct nk_context* ctx) {
  if (!ctx) return;
  // Only the fill mark goes back to 0. The block keeps its size, so a later frame of the same
  // length needs no new allocation.
  ctx->memory.allocated = 0;
  ctx->last_widget_state = 0;
  for (int i = 0; i < NK_MAX_WINDOWS; ++i) {
    struct nk_window* w = &ctx->windows[i];
    // A window whose seq is not this frame's loses all its kept state and its slot. This has to
    // run before seq is advanced below, or every window would look stale.
    if (w->in_use && w->seq != ctx->seq) std::memset((void*)w, 0, sizeof(*w));
  }
  ctx->seq++;
  ctx->current = nullptr;
  ctx->panel_depth = 0;
  // With fewer places than before, a focus past the last place goes to the last.
  struct nk_ferry_focus* f = &ctx->ferry_focus;
  // The places counted in the frame just ended become the range that nk_input_end moves the focus
  // over, and counting starts again.
  f->last_count = f->count;
  f->count = 0;
  // With index 4 and three places left the focus goes to 2. With no places it becomes -1, which
  // the next line turns into a hidden focus.
  if (f->index >= f->last_count) f->index = f->last_count - 1;
  if (f->index < 0) f->visible = nk_false;
}

float nk_ferry_text_width(const struct nk_user_font* font, const char* text, int len) {
  return text_width(font, text, len);
}

// An exact fit counts as fitting. nk_draw_text shortens only what is wider than its box, so text
// that passes here is drawn whole in a box of that width.
nk_bool nk_ferry_text_fits(const struct nk_user_font* font, const char* text, int len, float width) {
  return text_width(font, text, len) <= width;
}

void nk_ferry_focus_clear(struct nk_context* ctx) {
  if (!ctx) return;
  ctx->ferry_focus.index = -1;
  ctx->ferry_focus.visible = nk_false;
  ctx->ferry_focus.moved = nk_false;
  ctx->ferry_focus.request = -1;
}

// Only noted here; the next nk_input_end carries it out and checks it against the number of
// places. A second request before then replaces the first.
void nk_ferry_focus_request(struct nk_context* ctx, int place, nk_bool press) {
  if (!ctx || place < 0) return;
  ctx->ferry_focus.request = place;
  ctx->ferry_focus.request_press = press;
}

void nk_style_set_font(struct nk_context* ctx, const struct nk_user_font* font) {
  if (ctx) ctx->style.font = font;
}

void nk_style_default(struct nk_context* ctx) {
  if (!ctx) return;
  const struct nk_user_font* font = ctx->style.font;
  style_default(&ctx->style);
  ctx->style.font = font;
}

// ---- Input -------------------------------------------------------------------------
void nk_input_begin(struct nk_context* ctx) {
  // Call this before a frame's input events and nk_input_end after them. It clears what happened
  // in the frame before but leaves each down flag, so a held key or button stays held.
  if (!ctx) return;
  struct nk_input* in = &ctx->input;
  for (int i = 0; i < NK_BUTTON_MAX; ++i) in->mouse.buttons[i].clicked = 0;
  for (int i = 0; i < NK_KEY_MAX; ++i) in->keyboard.keys[i].clicked = 0;
  in->keyboard.text_len = 0;
  in->mouse.scroll_delta = nk_vec2(0, 0);
  in->mouse.prev = in->mouse.pos;
  in->mouse.delta = nk_vec2(0, 0);
  ctx->ferry_focus.steps = 0;
  ctx->ferry_focus.moved = nk_false;
  ctx->ferry_focus.pressed = nk_false;
}

// The frame's Tab presses move the focus over the places the last frame had.
void nk_input_end(struct nk_context* ctx) {
  if (!ctx) return;
  struct nk_ferry_focus* f = &ctx->ferry_focus;
  // A valid request wins over Tab presses of the same frame: it returns before the steps are
  // looked at.
  if (f->request >= 0 && f->request < f->last_count) {
    f->index = f->request;
    f->visible = nk_true;
    f->moved = nk_true;
    f->pressed = f->request_press;
    f->request = -1;
    return;
  }
  // A request for a place that does not exist is dropped, so it cannot take effect in some later
  // frame that has more places.
  f->request = -1;
  if (f->steps == 0 || f->last_count <= 0) return;
  const int n = f->last_count;
  // From no focus, the first Tab lands on the first place and the first Shift+Tab on the last.
  int from = f->index >= 0 ? f->index : (f->steps > 0 ? -1 : 0);
  // In C++ the remainder keeps the sign of the left side, so a negative result is brought back by
  // adding n. With three places, 2 and one Tab give 3 % 3 = 0, while 0 and one Shift+Tab give -1,
  // which becomes 2.
  int to = (from + f->steps) % n;
  f->index = to < 0 ? to + n : to;
  f->visible = nk_true;
  f->moved = nk_true;
}

void nk_input_motion(struct nk_context* ctx, int x, int y) {
  if (!ctx) return;
  struct nk_mouse* m = &ctx->input.mouse;
  m->pos = nk_vec2((float)x, (float)y);
  // prev is fixed by nk_input_begin, so delta covers the whole frame: with x starting at 10, moves
  // to 14 and then 20 leave 10, not 6.
  m->delta = nk_vec2(m->pos.x - m->prev.x, m->pos.y - m->prev.y);
}

void nk_input_key(struct nk_context* ctx, enum nk_keys key, nk_bool down) {
  if (!ctx || key < 0 || key >= NK_KEY_MAX) return;
  struct nk_key* k = &ctx->input.keyboard.keys[key];
  // Counts releases as well as presses; nk_input_is_key_pressed relies on this to recognise a key
  // that went down and up within one frame.
  k->clicked++;
  k->down = down;
  // Shift is read as each Tab goes down: a quick Shift+Tab may be released within the frame.
  if (key == NK_KEY_TAB && down) ctx->ferry_focus.steps += ctx->input.keyboard.keys[NK_KEY_SHIFT].down ? -1 : 1;
}

void nk_input_button(struct nk_context* ctx, enum nk_buttons button, int x, int y, nk_bool down) {
  if (!ctx || button < 0 || button >= NK_BUTTON_MAX) return;
  struct nk_mouse_button* b = &ctx->input.mouse.buttons[button];
  // A release overwrites the position too, so after a click this is where the button came up.
  b->clicked_pos = nk_vec2((float)x, (float)y);
  b->down = down;
  b->clicked++;
  // A press must not also read as a drag from wherever the pointer was before.
  ctx->input.mouse.delta = nk_vec2(0, 0);
  // Using the mouse hides the focus but keeps its index, so the next Tab goes on from the same
  // place.
  if (button == NK_BUTTON_LEFT && down) ctx->ferry_focus.visible = nk_false;
}

void nk_input_scroll(struct nk_context* ctx, struct nk_vec2 val) {
  if (!ctx) return;
  ctx->input.mouse.scroll_delta.x += val.x;
  ctx->input.mouse.scroll_delta.y += val.y;
}

void nk_input_unicode(struct nk_context* ctx, nk_rune unicode) {
  if (!ctx) return;
  struct nk_keyboard* k = &ctx->input.keyboard;
  char glyph[UTF_SIZE];
  int len = nk_utf_encode(unicode, glyph, UTF_SIZE);
  // A glyph that does not fit is dropped whole, so the text never ends in a partial sequence.
  // Surrogate halves encode to 0 and are dropped too, so a caller holding UTF-16 must join the
  // pairs first.
  if (len == 0 || k->text_len + len > NK_INPUT_MAX) return;
  std::memcpy(k->text + k->text_len, glyph, (nk_size)len);
  k->text_len += len;
}

nk_bool nk_input_is_mouse_hovering_rect(const struct nk_input* in, struct nk_rect rect) {
  return in && point_inside(in->mouse.pos.x, in->mouse.pos.y, rect);
}

nk_bool nk_input_is_mouse_pressed(const struct nk_input* in, enum nk_buttons button) {
  // Needs the button still down at the end of the input: a press and release within one frame is
  // seen only by nk_input_is_mouse_released.
  return in && in->mouse.buttons[button].down && in->mouse.buttons[button].clicked;
}

nk_bool nk_input_is_mouse_released(const struct nk_input* in, enum nk_buttons button) {
  return in && !in->mouse.buttons[button].down && in->mouse.buttons[button].clicked;
}

// Looks only at where the button last changed, which is kept from frame to frame. Whether it
// changed in this frame has to be asked separately.
nk_bool nk_input_has_mouse_click_in_rect(const struct nk_input* in, enum nk_buttons button, struct nk_rect rect) {
  if (!in) return nk_false;
  struct nk_vec2 at = in->mouse.buttons[button].clicked_pos;
  return point_inside(at.x, at.y, rect);
}

// A key counts as pressed when it went down this frame, or went down and up again.
nk_bool nk_input_is_key_pressed(const struct nk_input* in, enum nk_keys key) {
  if (!in) return nk_false;
  const struct nk_key* k = &in->keyboard.keys[key];
  // A press leaves the key down with a count of 1 and a quick tap leaves it up with 2; both are
  // presses. A release of a key held from an earlier frame leaves it up with 1 and is not.
  return (k->down && k->clicked) || (!k->down && k->clicked >= 2);
}

// ---- Canvas ------------------------------------------------------------------------
void nk_push_scissor(struct nk_command_buffer* b, struct nk_rect r) {
  if (!b) return;
  // Kept as floats for the tests of later shapes, even if the record below cannot be stored; the
  // record carries whole pixels.
  b->clip = r;
  struct nk_command_scissor* cmd = push_record<nk_command_scissor>(b, NK_COMMAND_SCISSOR);
  if (!cmd) return;
  cmd->x = to_short(r.x);
  cmd->y = to_short(r.y);
  cmd->w = to_ushort(r.w);
  cmd->h = to_ushort(r.h);
}

void nk_stroke_line(struct nk_command_buffer* b, float x0, float y0, float x1, float y1, float line_thickness,
                    struct nk_color c) {
  // Lines are recorded wherever they lie, without the clip test that rectangles get, and whatever
  // their alpha.
  if (!b || line_thickness <= 0) return;
  struct nk_command_line* cmd = push_record<nk_command_line>(b, NK_COMMAND_LINE);
  if (!cmd) return;
  cmd->line_thickness = to_ushort(line_thickness);
  cmd->begin = point(x0, y0);
  cmd->end = point(x1, y1);
  cmd->color = c;
}

void nk_stroke_curve(struct nk_command_buffer* b, float ax, float ay, float ctrl0x, float ctrl0y, float ctrl1x,
                     float ctrl1y, float bx, float by, float line_thickness, struct nk_color c) {
  if (!b || c.a == 0 || line_thickness <= 0) return;
  struct nk_command_curve* cmd = push_record<nk_command_curve>(b, NK_COMMAND_CURVE);
  if (!cmd) return;
  cmd->line_thickness = to_ushort(line_thickness);
  cmd->begin = point(ax, ay);
  cmd->ctrl[0] = point(ctrl0x, ctrl0y);
  cmd->ctrl[1] = point(ctrl1x, ctrl1y);
  cmd->end = point(bx, by);
  cmd->color = c;
}

void nk_stroke_rect(struct nk_command_buffer* b, struct nk_rect rect, float rounding, float line_thickness,
                    struct nk_color c) {
  if (!b || c.a == 0 || rect.w == 0 || rect.h == 0 || line_thickness <= 0) return;
  // Shapes are rejected before the push, so one that will not be seen takes no command memory.
  if (clipped_away(b, rect)) return;
  struct nk_command_rect* cmd = push_record<nk_command_rect>(b, NK_COMMAND_RECT);
  if (!cmd) return;
  cmd->rounding = to_ushort(rounding);
  cmd->line_thickness = to_ushort(line_thickness);
  set_box(cmd, rect);
  cmd->color = c;
}

void nk_fill_rect(struct nk_command_buffer* b, struct nk_rect rect, float rounding, struct nk_color c) {
  if (!b || c.a == 0 || rect.w == 0 || rect.h == 0) return;
  // Only a rectangle wholly outside the clip is left out; one partly inside is recorded at its
  // full size.
  if (clipped_away(b, rect)) return;
  struct nk_command_rect_filled* cmd = push_record<nk_command_rect_filled>(b, NK_COMMAND_RECT_FILLED);
  if (!cmd) return;
  cmd->rounding = to_ushort(rounding);
  set_box(cmd, rect);
  cmd->color = c;
}

void nk_fill_rect_multi_color(struct nk_command_buffer* b, struct nk_rect rect, struct nk_color left,
                              struct nk_color top, struct nk_color right, struct nk_color bottom) {
  // With four colours there is no single alpha that could rule the shape out, so only the size is
  // tested.
  if (!b || rect.w == 0 || rect.h == 0) return;
  if (clipped_away(b, rect)) return;
  struct nk_command_rect_multi_color* cmd = push_record<nk_command_rect_multi_color>(b, NK_COMMAND_RECT_MULTI_COLOR);
  if (!cmd) return;
  set_box(cmd, rect);
  cmd->left = left;
  cmd->top = top;
  cmd->right = right;
  cmd->bottom = bottom;
}

void nk_stroke_circle(struct nk_command_buffer* b, struct nk_rect rect, float line_thickness, struct nk_color c) {
  if (!b || rect.w == 0 || rect.h == 0 || line_thickness <= 0) return;
  if (clipped_away(b, rect)) return;
  struct nk_command_circle* cmd = push_record<nk_command_circle>(b, NK_COMMAND_CIRCLE);
  if (!cmd) return;
  cmd->line_thickness = to_ushort(line_thickness);
  set_box(cmd, rect);
  cmd->color = c;
}

void nk_fill_circle(struct nk_command_buffer* b, struct nk_rect rect, struct nk_color c) {
  if (!b || c.a == 0 || rect.w == 0 || rect.h == 0) return;
  if (clipped_away(b, rect)) return;
  struct nk_command_circle_filled* cmd = push_record<nk_command_circle_filled>(b, NK_COMMAND_CIRCLE_FILLED);
  if (!cmd) return;
  set_box(cmd, rect);
  cmd->color = c;
}

void nk_stroke_arc(struct nk_command_buffer* b, float cx, float cy, float radius, float a_min, float a_max,
                   float line_thickness, struct nk_color c) {
  if (!b || c.a == 0 || line_thickness <= 0) return;
  struct nk_command_arc* cmd = push_record<nk_command_arc>(b, NK_COMMAND_ARC);
  if (!cmd) return;
  cmd->cx = to_short(cx);
  cmd->cy = to_short(cy);
  cmd->r = to_ushort(radius);
  cmd->line_thickness = to_ushort(line_thickness);
  // The angles stay floats, unlike the other measures: truncated to whole numbers they would be
  // useless.
  cmd->a[0] = a_min;
  cmd->a[1] = a_max;
  cmd->color = c;
}

void nk_fill_arc(struct nk_command_buffer* b, float cx, float cy, float radius, float a_min, float a_max,
                 struct nk_color c) {
  if (!b || c.a == 0) return;
  struct nk_command_arc_filled* cmd = push_record<nk_command_arc_filled>(b, NK_COMMAND_ARC_FILLED);
  if (!cmd) return;
  cmd->cx = to_short(cx);
  cmd->cy = to_short(cy);
  cmd->r = to_ushort(radius);
  cmd->a[0] = a_min;
  cmd->a[1] = a_max;
  cmd->color = c;
}

static bool triangle_clipped_away(const struct nk_command_buffer* b, float x0, float y0, float x1, float y1, float x2,
                                  float y2) {
  if (!b->use_clipping) return false;
  // One corner inside the clip is enough to keep the triangle.
  return !point_inside(x0, y0, b->clip) && !point_inside(x1, y1, b->clip) && !point_inside(x2, y2, b->clip);
}

void nk_stroke_triangle(struct nk_command_buffer* b, float x0, float y0, float x1, float y1, float x2, float y2,
                        float line_thickness, struct nk_color c) {
  if (!b || c.a == 0 || line_thickness <= 0) return;
  if (triangle_clipped_away(b, x0, y0, x1, y1, x2, y2)) return;
  struct nk_command_triangle* cmd = push_record<nk_command_triangle>(b, NK_COMMAND_TRIANGLE);
  if (!cmd) return;
  cmd->line_thickness = to_ushort(line_thickness);
  cmd->a = point(x0, y0);
  cmd->b = point(x1, y1);
  cmd->c = point(x2, y2);
  cmd->color = c;
}

void nk_fill_triangle(struct nk_command_buffer* b, float x0, float y0, float x1, float y1, float x2, float y2,
                      struct nk_color c) {
  if (!b || c.a == 0) return;
  if (triangle_clipped_away(b, x0, y0, x1, y1, x2, y2)) return;
  struct nk_command_triangle_filled* cmd = push_record<nk_command_triangle_filled>(b, NK_COMMAND_TRIANGLE_FILLED);
  if (!cmd) return;
  cmd->a = point(x0, y0);
  cmd->b = point(x1, y1);
  cmd->c = point(x2, y2);
  cmd->color = c;
}

void nk_stroke_polygon(struct nk_command_buffer* b, const float* points, int point_count, float line_thickness,
                       struct nk_color c) {
  if (!b || c.a == 0 || line_thickness <= 0) return;
  // The points are copied into the record, so the caller's array may go as soon as this returns. A
  // null array or a bad count gives no record.
  struct nk_command_polygon* cmd = push_points<nk_command_polygon>(b, NK_COMMAND_POLYGON, points, point_count);
  if (!cmd) return;
  cmd->color = c;
  cmd->line_thickness = to_ushort(line_thickness);
}

void nk_fill_polygon(struct nk_command_buffer* b, const float* points, int point_count, struct nk_color c) {
  if (!b || c.a == 0) return;
  struct nk_command_polygon_filled* cmd =
      push_points<nk_command_polygon_filled>(b, NK_COMMAND_POLYGON_FILLED, points, point_count);
  if (cmd) cmd->color = c;
}

void nk_stroke_polyline(struct nk_command_buffer* b, const float* points, int point_count, float line_thickness,
                        struct nk_color c) {
  if (!b || c.a == 0 || line_thickness <= 0) return;
  struct nk_command_polyline* cmd = push_points<nk_command_polyline>(b, NK_COMMAND_POLYLINE, points, point_count);
  if (!cmd) return;
  cmd->color = c;
  cmd->line_thickness = to_ushort(line_thickness);
}

void nk_draw_image(struct nk_command_buffer* b, struct nk_rect rect, const struct nk_image* img, struct nk_color c) {
  if (!b || !img) return;
  if (clipped_away(b, rect)) return;
  struct nk_command_image* cmd = push_record<nk_command_image>(b, NK_COMMAND_IMAGE);
  if (!cmd) return;
  set_box(cmd, rect);
  // The nk_image struct is copied, so the caller's may be temporary; whatever its handle refers to
  // must last until the commands are drawn.
  cmd->img = *img;
  cmd->col = c;
}

void nk_draw_text(struct nk_command_buffer* b, struct nk_rect rect, const char* text, int len,
                  const struct nk_user_font* font, struct nk_color bg, struct nk_color fg) {
  // Text is skipped only when both colours are fully transparent, since either of them alone can
  // still show.
  if (!b || !text || len <= 0 || !font || (bg.a == 0 && fg.a == 0)) return;
  if (b->use_clipping && (b->clip.w == 0 || b->clip.h == 0)) return;
  if (clipped_away(b, rect)) return;
  // Comes after the clip tests because measuring calls the font. Text that fits costs one
  // measurement; only text that is too wide is measured glyph by glyph.
  if (text_width(font, text, len) > rect.w) len = text_clamp(font, text, len, rect.w);
  if (len == 0) return;
  // The string lives inside the record, with one byte more for its terminator, so the caller may
  // change or free its text afterwards.
  nk_size size = offsetof(struct nk_command_text, string) + (nk_size)len + 1;
  if (size < sizeof(struct nk_command_text)) size = sizeof(struct nk_command_text);
  struct nk_command_text* cmd = (struct nk_command_text*)command_push(b, NK_COMMAND_TEXT, size);
  if (!cmd) return;
  // Only the pointer is kept, so the font must outlive the drawing of this frame's commands.
  cmd->font = font;
  cmd->background = bg;
  cmd->foreground = fg;
  set_box(cmd, rect);
  cmd->height = font->height;
  // The length in bytes after any shortening, without the terminator. The box above keeps the size
  // asked for.
  cmd->length = len;
  char* out = cmd->string;
  std::memcpy(out, text, (nk_size)len);
  out[len] = '\0';
}

void nk_push_custom(struct nk_command_buffer* b, struct nk_rect rect, nk_command_custom_callback callback,
                    nk_handle usr) {
  if (!b) return;
  if (clipped_away(b, rect)) return;
  struct nk_command_custom* cmd = push_record<nk_command_custom>(b, NK_COMMAND_CUSTOM);
  if (!cmd) return;
  set_box(cmd, rect);
  cmd->callback_data = usr;
  // Only stored here, not called; anything that callback_data points to must therefore stay valid
  // until the commands are walked.
  cmd->callback = callback;
}

// ---- Command walk --------------------------------------------------------------------
const struct nk_command* nk__begin(struct nk_context* ctx) {
  // nk_clear keeps the block, so a non-null memory does not mean there are commands; allocated
  // tells. The first record is at offset 0, so the block's start is the record.
  if (!ctx || !ctx->memory.memory || ctx->memory.allocated == 0) return nullptr;
  return (const struct nk_command*)ctx->memory.memory;
}

const struct nk_command* nk__next(struct nk_context* ctx, const struct nk_command* cmd) {
  // The last record's next lies at or past allocated and ends the walk. Nothing may be pushed
  // while walking, as growth would move the records away from under cmd.
  if (!ctx || !cmd || cmd->next >= ctx->memory.allocated) return nullptr;
  return (const struct nk_command*)(ctx->memory.memory + cmd->next);
}
