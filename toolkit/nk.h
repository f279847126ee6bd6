// A compact immediate-mode toolkit with Nuklear's interface: the names, types,
// record fields, enum values and observable behaviour of the subset FerryLink
// draws with. Portable C++17; no OS calls. Every call takes the context (or a
// canvas) first, except nk_widget, which keeps Nuklear's argument order.
// Single-threaded: a context and everything drawn with it belong to one thread.
#ifndef FERRY_TOOLKIT_NK_H
#define FERRY_TOOLKIT_NK_H

#include <cstddef>
#include <cstdint>

// ---- Limits ----------------------------------------------------------------
enum {
  NK_INPUT_MAX = 16,          // bytes of typed text kept per frame
  NK_MAX_WINDOWS = 8,         // windows alive at once
  NK_WINDOW_MAX_NAME = 64,    // bytes of a window name kept, NUL included
  NK_WINDOW_MAX_GROUPS = 32,  // group scroll offsets remembered per window
  NK_MAX_PANEL_DEPTH = 8,     // a window and its nested groups
  // UTF-8 bytes of a text field, NUL included: the longest text the window passes to the phone
  NK_TEXTEDIT_MAX_BYTES = 64 * 1024 + 1,
  NK_FERRY_CONTROLS_MAX = 160,  // controls a frame's description holds: 32 file rows of four and the rest
  NK_FERRY_CONTROL_TEXT = 256   // bytes of a control's label kept, NUL included
};
// Command memory starts at the first size and doubles up to the second; a push
// that would need more is dropped.
constexpr std::size_t NK_COMMAND_MEMORY_INITIAL = 16 * 1024;
constexpr std::size_t NK_COMMAND_MEMORY_MAX = 8 * 1024 * 1024;

// ---- Basic types -------------------------------------------------------------
typedef int nk_bool;
typedef std::uint32_t nk_uint;
typedef std::uint32_t nk_flags;
typedef std::uint32_t nk_hash;
typedef std::uint32_t nk_rune;
typedef std::uint8_t nk_byte;
typedef std::uint16_t nk_ushort;
typedef std::size_t nk_size;

enum { nk_false, nk_true };

struct nk_color {
  nk_byte r, g, b, a;
};
struct nk_vec2 {
  float x, y;
};
struct nk_vec2i {
  short x, y;
};
struct nk_rect {
  float x, y, w, h;
};
union nk_handle {
  void* ptr;
  int id;
};
struct nk_image {
  nk_handle handle;
  nk_ushort w, h;
  nk_ushort region[4];
};

struct nk_text_edit;
typedef float (*nk_text_width_f)(nk_handle, float h, const char* text, int len);
typedef void (*nk_plugin_paste)(nk_handle, struct nk_text_edit*);
typedef void (*nk_plugin_copy)(nk_handle, const char* text, int len);
typedef nk_bool (*nk_plugin_filter)(const struct nk_text_edit*, nk_rune unicode);

struct nk_user_font {
  nk_handle userdata;     // handed back to width
  float height;           // line height in pixels
  nk_text_width_f width;  // width in pixels of len UTF-8 bytes
};

struct nk_clipboard {
  nk_handle userdata;
  nk_plugin_paste paste;
  nk_plugin_copy copy;
};

// ---- Constants ---------------------------------------------------------------
enum nk_command_type {
  NK_COMMAND_NOP,
  NK_COMMAND_SCISSOR,
  NK_COMMAND_LINE,
  NK_COMMAND_CURVE,
  NK_COMMAND_RECT,
  NK_COMMAND_RECT_FILLED,
  NK_COMMAND_RECT_MULTI_COLOR,
  NK_COMMAND_CIRCLE,
  NK_COMMAND_CIRCLE_FILLED,
  NK_COMMAND_ARC,
  NK_COMMAND_ARC_FILLED,
  NK_COMMAND_TRIANGLE,
  NK_COMMAND_TRIANGLE_FILLED,
  NK_COMMAND_POLYGON,
  NK_COMMAND_POLYGON_FILLED,
  NK_COMMAND_POLYLINE,
  NK_COMMAND_TEXT,
  NK_COMMAND_IMAGE,
  NK_COMMAND_CUSTOM
};

enum nk_panel_flags {
  NK_WINDOW_BORDER = 1 << 0,
  NK_WINDOW_MOVABLE = 1 << 1,
  NK_WINDOW_SCALABLE = 1 << 2,
  NK_WINDOW_CLOSABLE = 1 << 3,
  NK_WINDOW_MINIMIZABLE = 1 << 4,
  NK_WINDOW_NO_SCROLLBAR = 1 << 5,
  NK_WINDOW_TITLE = 1 << 6,
  NK_WINDOW_SCROLL_AUTO_HIDE = 1 << 7,
  NK_WINDOW_BACKGROUND = 1 << 8,
  NK_WINDOW_SCALE_LEFT = 1 << 9,
  NK_WINDOW_NO_INPUT = 1 << 10
};

enum nk_layout_format { NK_DYNAMIC, NK_STATIC };

enum nk_text_align {
  NK_TEXT_ALIGN_LEFT = 0x01,
  NK_TEXT_ALIGN_CENTERED = 0x02,
  NK_TEXT_ALIGN_RIGHT = 0x04,
  NK_TEXT_ALIGN_TOP = 0x08,
  NK_TEXT_ALIGN_MIDDLE = 0x10,
  NK_TEXT_ALIGN_BOTTOM = 0x20
};
enum nk_text_alignment {
  NK_TEXT_LEFT = NK_TEXT_ALIGN_MIDDLE | NK_TEXT_ALIGN_LEFT,
  NK_TEXT_CENTERED = NK_TEXT_ALIGN_MIDDLE | NK_TEXT_ALIGN_CENTERED,
  NK_TEXT_RIGHT = NK_TEXT_ALIGN_MIDDLE | NK_TEXT_ALIGN_RIGHT
};

enum nk_buttons {
  NK_BUTTON_LEFT,
  NK_BUTTON_MIDDLE,
  NK_BUTTON_RIGHT,
  NK_BUTTON_DOUBLE,
  NK_BUTTON_X1,
  NK_BUTTON_X2,
  NK_BUTTON_MAX
};

enum nk_keys {
  NK_KEY_NONE,
  NK_KEY_SHIFT,
  NK_KEY_CTRL,
  NK_KEY_DEL,
  NK_KEY_ENTER,
  NK_KEY_TAB,
  NK_KEY_BACKSPACE,
  NK_KEY_COPY,
  NK_KEY_CUT,
  NK_KEY_PASTE,
  NK_KEY_UP,
  NK_KEY_DOWN,
  NK_KEY_LEFT,
  NK_KEY_RIGHT,
  NK_KEY_TEXT_INSERT_MODE,
  NK_KEY_TEXT_REPLACE_MODE,
  NK_KEY_TEXT_RESET_MODE,
  NK_KEY_TEXT_LINE_START,
  NK_KEY_TEXT_LINE_END,
  NK_KEY_TEXT_START,
  NK_KEY_TEXT_END,
  NK_KEY_TEXT_UNDO,
  NK_KEY_TEXT_REDO,
  NK_KEY_TEXT_SELECT_ALL,
  NK_KEY_TEXT_WORD_LEFT,
  NK_KEY_TEXT_WORD_RIGHT,
  NK_KEY_SCROLL_START,
  NK_KEY_SCROLL_END,
  NK_KEY_SCROLL_DOWN,
  NK_KEY_SCROLL_UP,
  NK_KEY_MAX
};

enum nk_widget_layout_states { NK_WIDGET_INVALID, NK_WIDGET_VALID, NK_WIDGET_ROM };

enum nk_widget_states {
  NK_WIDGET_STATE_MODIFIED = 1 << 1,
  NK_WIDGET_STATE_INACTIVE = 1 << 2,
  NK_WIDGET_STATE_ENTERED = 1 << 3,
  NK_WIDGET_STATE_HOVER = 1 << 4,
  NK_WIDGET_STATE_ACTIVED = 1 << 5,
  NK_WIDGET_STATE_LEFT = 1 << 6,
  NK_WIDGET_STATE_HOVERED = NK_WIDGET_STATE_HOVER | NK_WIDGET_STATE_MODIFIED,
  NK_WIDGET_STATE_ACTIVE = NK_WIDGET_STATE_ACTIVED | NK_WIDGET_STATE_MODIFIED
};

enum nk_edit_flags {
  NK_EDIT_DEFAULT = 0,
  NK_EDIT_READ_ONLY = 1 << 0,
  NK_EDIT_AUTO_SELECT = 1 << 1,
  NK_EDIT_SIG_ENTER = 1 << 2,
  NK_EDIT_ALLOW_TAB = 1 << 3,
  NK_EDIT_NO_CURSOR = 1 << 4,
  NK_EDIT_SELECTABLE = 1 << 5,
  NK_EDIT_CLIPBOARD = 1 << 6,
  NK_EDIT_ALWAYS_INSERT_MODE = 1 << 9
};
enum nk_edit_types {
  NK_EDIT_SIMPLE = NK_EDIT_ALWAYS_INSERT_MODE,
  NK_EDIT_FIELD = NK_EDIT_SIMPLE | NK_EDIT_SELECTABLE | NK_EDIT_CLIPBOARD
};
enum nk_edit_events {
  NK_EDIT_ACTIVE = 1 << 0,
  NK_EDIT_INACTIVE = 1 << 1,
  NK_EDIT_ACTIVATED = 1 << 2,
  NK_EDIT_DEACTIVATED = 1 << 3,
  NK_EDIT_COMMITED = 1 << 4
};
enum nk_text_edit_mode { NK_TEXT_EDIT_MODE_VIEW, NK_TEXT_EDIT_MODE_INSERT, NK_TEXT_EDIT_MODE_REPLACE };

// ---- Command records -----------------------------------------------------------
// Every record starts with this header; next is the byte offset of the record
// after it in the context's command memory.
struct nk_command {
  enum nk_command_type type;
  nk_size next;
};

struct nk_command_scissor {
  struct nk_command header;
  short x, y;
  unsigned short w, h;
};
struct nk_command_line {
  struct nk_command header;
  unsigned short line_thickness;
  struct nk_vec2i begin;
  struct nk_vec2i end;
  struct nk_color color;
};
struct nk_command_curve {
  struct nk_command header;
  unsigned short line_thickness;
  struct nk_vec2i begin;
  struct nk_vec2i end;
  struct nk_vec2i ctrl[2];
  struct nk_color color;
};
struct nk_command_rect {
  struct nk_command header;
  unsigned short rounding;
  unsigned short line_thickness;
  short x, y;
  unsigned short w, h;
  struct nk_color color;
};
struct nk_command_rect_filled {
  struct nk_command header;
  unsigned short rounding;
  short x, y;
  unsigned short w, h;
  struct nk_color color;
};
struct nk_command_rect_multi_color {
  struct nk_command header;
  short x, y;
  unsigned short w, h;
  struct nk_color left;
  struct nk_color top;
  struct nk_color bottom;
  struct nk_color right;
};
struct nk_command_triangle {
  struct nk_command header;
  unsigned short line_thickness;
  struct nk_vec2i a;
  struct nk_vec2i b;
  struct nk_vec2i c;
  struct nk_color color;
};
struct nk_command_triangle_filled {
  struct nk_command header;
  struct nk_vec2i a;
  struct nk_vec2i b;
  struct nk_vec2i c;
  struct nk_color color;
};
struct nk_command_circle {
  struct nk_command header;
  short x, y;
  unsigned short line_thickness;
  unsigned short w, h;
  struct nk_color color;
};
struct nk_command_circle_filled {
  struct nk_command header;
  short x, y;
  unsigned short w, h;
  struct nk_color color;
};
// a[0] is the start angle, a[1] the end angle, in radians.
struct nk_command_arc {
  struct nk_command header;
  short cx, cy;
  unsigned short r;
  unsigned short line_thickness;
  float a[2];
  struct nk_color color;
};
struct nk_command_arc_filled {
  struct nk_command header;
  short cx, cy;
  unsigned short r;
  float a[2];
  struct nk_color color;
};
// The point lists run past their declared length: point_count entries follow
// in the same allocation.
struct nk_command_polygon {
  struct nk_command header;
  struct nk_color color;
  unsigned short line_thickness;
  unsigned short point_count;
  struct nk_vec2i points[1];
};
struct nk_command_polygon_filled {
  struct nk_command header;
  struct nk_color color;
  unsigned short point_count;
  struct nk_vec2i points[1];
};
struct nk_command_polyline {
  struct nk_command header;
  struct nk_color color;
  unsigned short line_thickness;
  unsigned short point_count;
  struct nk_vec2i points[1];
};
struct nk_command_image {
  struct nk_command header;
  short x, y;
  unsigned short w, h;
  struct nk_image img;
  struct nk_color col;
};
typedef void (*nk_command_custom_callback)(void* canvas, short x, short y, unsigned short w, unsigned short h,
                                           nk_handle callback_data);
struct nk_command_custom {
  struct nk_command header;
  short x, y;
  unsigned short w, h;
  nk_handle callback_data;
  nk_command_custom_callback callback;
};
// string holds length bytes and a NUL after them.
struct nk_command_text {
  struct nk_command header;
  const struct nk_user_font* font;
  struct nk_color background;
  struct nk_color foreground;
  short x, y;
  unsigned short w, h;
  float height;
  int length;
  char string[1];
};

// ---- Command memory and canvas ------------------------------------------------
struct nk_buffer {
  nk_byte* memory;
  nk_size allocated;  // bytes in use
  nk_size size;       // bytes owned
};

// A window's canvas. Pushes outside clip are dropped when use_clipping is set.
struct nk_command_buffer {
  struct nk_buffer* base;
  struct nk_rect clip;
  int use_clipping;
  nk_handle userdata;
  nk_size begin, end, last;
};

// ---- Input -----------------------------------------------------------------------
struct nk_mouse_button {
  nk_bool down;
  unsigned int clicked;  // transitions this frame
  struct nk_vec2 clicked_pos;
};
struct nk_mouse {
  struct nk_mouse_button buttons[NK_BUTTON_MAX];
  struct nk_vec2 pos;
  struct nk_vec2 prev;
  struct nk_vec2 delta;
  struct nk_vec2 scroll_delta;
};
struct nk_key {
  nk_bool down;
  unsigned int clicked;
};
struct nk_keyboard {
  struct nk_key keys[NK_KEY_MAX];
  char text[NK_INPUT_MAX];
  int text_len;
};
struct nk_input {
  struct nk_keyboard keyboard;
  struct nk_mouse mouse;
};

// ---- Style (Nuklear's default dark theme) ------------------------------------------
struct nk_style_text {
  struct nk_color color;
  struct nk_vec2 padding;
  struct nk_color ferry_accent;  // ours: a line that asks for attention (a failure the person can act on)
  struct nk_color ferry_muted;   // ours: a placeholder, a line that says nothing has come yet
};
struct nk_style_button {
  struct nk_color normal, hover, active;
  struct nk_color border_color;
  struct nk_color text_background, text_normal, text_hover, text_active;
  nk_flags text_alignment;
  float border;
  float rounding;
  struct nk_vec2 padding;
  struct nk_vec2 touch_padding;
};
// A check box: a square of the font's height. Off, its outline (border_color) with the normal,
// hover or active colour inside; on, the whole square in the cursor colour with a tick over it.
struct nk_style_toggle {
  struct nk_color normal, hover, active;
  struct nk_color border_color;
  struct nk_color cursor_normal, cursor_hover;
  struct nk_color text_normal, text_hover, text_active;
  struct nk_color text_background;
  nk_flags text_alignment;
  struct nk_vec2 padding;  // between the square's edge and the tick
  struct nk_vec2 touch_padding;
  float spacing;  // between the square and the label
  float border;
  struct nk_color ferry_tick;  // ours: the tick drawn on the filled square
};
struct nk_style_scrollbar {
  struct nk_color normal, hover, active;
  struct nk_color border_color;
  struct nk_color cursor_normal, cursor_hover, cursor_active;
  struct nk_color cursor_border_color;
  float border, rounding, border_cursor, rounding_cursor;
  struct nk_vec2 padding;
};
struct nk_style_edit {
  struct nk_color normal, hover, active;
  struct nk_color border_color;
  struct nk_color cursor_normal;
  struct nk_color text_normal, text_hover, text_active;
  struct nk_color selected_normal, selected_text_normal;
  float border, rounding, cursor_size;
  struct nk_vec2 padding;
};
struct nk_style_window_header {
  struct nk_color normal;
  struct nk_color label_normal;
  struct nk_vec2 padding;
  struct nk_vec2 label_padding;
};
struct nk_style_window {
  struct nk_style_window_header header;
  struct nk_color background;
  struct nk_color fixed_background;
  struct nk_color border_color;
  struct nk_color group_border_color;
  float border;
  float group_border;
  float rounding;
  float min_row_height_padding;
  struct nk_vec2 spacing;
  struct nk_vec2 scrollbar_size;
  struct nk_vec2 padding;
  struct nk_vec2 group_padding;
};
// Ours: the ring around the widget that holds the keyboard focus.
struct nk_ferry_focus_style {
  struct nk_color ring;
  float thickness;
  float inset;  // from a button's edge inwards; around a check box's label, outwards
};
struct nk_style {
  const struct nk_user_font* font;
  struct nk_style_text text;
  struct nk_style_button button;
  struct nk_style_toggle checkbox;
  struct nk_style_edit edit;
  struct nk_style_scrollbar scrollv;
  struct nk_style_window window;
  struct nk_ferry_focus_style ferry_focus;
};

// ---- Text editing ----------------------------------------------------------------
// UTF-8 text; len counts glyphs, bytes counts bytes (without the NUL).
struct nk_str {
  char buffer[NK_TEXTEDIT_MAX_BYTES];
  int bytes;
  int len;
};
// cursor, select_start and select_end are glyph positions; a selection is the
// glyphs between the two select values when they differ.
struct nk_text_edit {
  struct nk_clipboard clip;
  struct nk_str string;
  nk_plugin_filter filter;
  int ferry_first;  // ours: the first glyph the field shows; it moves so that the cursor shows
  int cursor;
  int select_start;
  int select_end;
  unsigned char mode;
  unsigned char active;
};

// ---- Windows, panels, context -----------------------------------------------------
enum nk_panel_type { NK_PANEL_NONE, NK_PANEL_WINDOW, NK_PANEL_GROUP };
enum nk_panel_row_layout_type {
  NK_LAYOUT_DYNAMIC_FIXED,
  NK_LAYOUT_DYNAMIC_ROW,
  NK_LAYOUT_STATIC_FIXED,
  NK_LAYOUT_STATIC_ROW
};

struct nk_row_layout {
  enum nk_panel_row_layout_type type;
  int index;
  float height;
  float min_height;
  int columns;
  float item_width;
  float item_offset;
  float filled;
};

struct nk_scroll {
  nk_uint x, y;
};

// One window or group being built. bounds is the content area, outer the
// whole panel, clip what its content may draw into.
struct nk_panel {
  enum nk_panel_type type;
  nk_flags flags;
  struct nk_rect outer;
  struct nk_rect bounds;
  struct nk_rect clip;
  struct nk_scroll* offset;
  float at_x, at_y, max_x;
  float header_height, footer_height;
  float border;
  nk_bool has_scrolling;
  float ferry_wheel_step;  // ours: pixels a wheel notch scrolls; 0 for a tenth of the height
  struct nk_row_layout row;
};

struct nk_group_scroll {
  nk_hash name;
  struct nk_scroll scroll;
};

struct nk_window {
  unsigned int seq;  // frame in which it was last begun
  nk_hash name;
  char name_string[NK_WINDOW_MAX_NAME];
  nk_flags flags;
  struct nk_rect bounds;
  struct nk_scroll scrollbar;
  struct nk_command_buffer buffer;
  struct nk_group_scroll groups[NK_WINDOW_MAX_GROUPS];
  int group_count;
  nk_bool in_use;
};

// Ours (Nuklear keeps no keyboard focus): buttons and check boxes take places in the focus order
// as they are laid out, in reading order. Tab moves the focus to the next place and Shift+Tab to
// the one before, both wrapping around; while the ring shows, Enter or a typed space presses the
// focused widget as a click would. A left-button press hides the ring until the next Tab, and a
// press on a focusable widget moves the focus there.
struct nk_ferry_focus {
  int index;        // the focused place; -1 for none
  int count;        // places taken so far in this frame
  int last_count;   // places the last frame had
  int steps;        // Tab presses this frame: +1 each, -1 with Shift held
  nk_bool visible;  // the ring shows
  nk_bool moved;    // moved by Tab this frame: a scrolled group brings it into view
  int request;      // a place asked for from outside the keyboard (nk_ferry_focus_request); -1 for none
  nk_bool request_press;
  nk_bool pressed;  // this frame presses the focused place as Enter would
};

// Ours: the frame's description of what it laid out, in layout order (which is the focus order),
// for whatever must tell the screen to someone who cannot see it. Every control records itself
// through the same preamble that places it, so the description cannot disagree with the drawing.
enum nk_ferry_control_kind {
  NK_FERRY_BUTTON,
  NK_FERRY_CHECKBOX,
  NK_FERRY_EDIT,
  NK_FERRY_LABEL,
  NK_FERRY_LIST_ITEM,
  NK_FERRY_IMAGE
};
enum nk_ferry_control_state {
  NK_FERRY_CHECKED = 1 << 0,
  NK_FERRY_FOCUSED = 1 << 1,  // holds the keyboard focus and its ring shows
  NK_FERRY_HIDDEN = 1 << 2    // laid out outside what its panel shows (a list scrolled past it)
};
struct nk_ferry_control {
  enum nk_ferry_control_kind kind;
  struct nk_rect bounds;  // whole pixels of the client area
  nk_flags state;
  int place;                          // its place in the focus order; -1 for none
  int live;                           // the live region it belongs to (nk_ferry_live); 0 for none
  const struct nk_text_edit* edit;    // NK_FERRY_EDIT: the field's text
  char label[NK_FERRY_CONTROL_TEXT];  // cut at a whole character
};
struct nk_ferry_controls {
  unsigned int seq;  // the frame they describe
  int count;
  int live;  // the live region controls recorded now belong to
  struct nk_ferry_control items[NK_FERRY_CONTROLS_MAX];
};

struct nk_context {
  struct nk_input input;
  struct nk_style style;
  struct nk_buffer memory;
  struct nk_clipboard clip;
  struct nk_ferry_focus ferry_focus;
  struct nk_ferry_controls ferry_controls;
  nk_flags last_widget_state;
  struct nk_window windows[NK_MAX_WINDOWS];
  struct nk_window* current;
  struct nk_panel panels[NK_MAX_PANEL_DEPTH];
  int panel_depth;
  unsigned int seq;
};

// ---- Value helpers ---------------------------------------------------------------
struct nk_rect nk_rect(float x, float y, float w, float h);
struct nk_vec2 nk_vec2(float x, float y);
struct nk_color nk_rgb(int r, int g, int b);  // components clamped to 0..255
struct nk_color nk_rgba(int r, int g, int b, int a);
nk_handle nk_handle_ptr(void* ptr);
nk_handle nk_handle_id(int id);
float nk_sin(float x);
float nk_cos(float x);

// ---- UTF-8 -----------------------------------------------------------------------
// A malformed or cut sequence decodes as one byte giving U+FFFD, so walks always advance.
int nk_utf_decode(const char* text, nk_rune* rune, int len);  // bytes consumed, 0 when len <= 0
int nk_utf_encode(nk_rune rune, char* out, int size);         // bytes written, 0 if invalid or no room
int nk_utf_len(const char* text, int len);                    // glyphs in len bytes
int nk_utf_offset(const char* text, int len, int glyph);      // byte offset of a glyph, at most len

// ---- Context -------------------------------------------------------------------------
// Command memory comes from malloc and goes back with free; returns nk_false
// when it cannot be had. font may be null and set later.
nk_bool nk_init_default(struct nk_context* ctx, const struct nk_user_font* font);
void nk_free(struct nk_context* ctx);
// Ends a frame: drops its commands and forgets windows not begun since the last clear.
void nk_clear(struct nk_context* ctx);
void nk_style_set_font(struct nk_context* ctx, const struct nk_user_font* font);
// Puts back the default style's colours and lengths; the font stays.
void nk_style_default(struct nk_context* ctx);

// ---- Input (between nk_input_begin and nk_input_end, once per frame) ---------------
void nk_input_begin(struct nk_context* ctx);
void nk_input_motion(struct nk_context* ctx, int x, int y);
void nk_input_key(struct nk_context* ctx, enum nk_keys key, nk_bool down);
void nk_input_button(struct nk_context* ctx, enum nk_buttons button, int x, int y, nk_bool down);
void nk_input_scroll(struct nk_context* ctx, struct nk_vec2 val);  // adds to the frame's delta
void nk_input_unicode(struct nk_context* ctx, nk_rune unicode);    // dropped when the frame's text is full
void nk_input_end(struct nk_context* ctx);

nk_bool nk_input_is_mouse_hovering_rect(const struct nk_input* in, struct nk_rect rect);
nk_bool nk_input_is_mouse_pressed(const struct nk_input* in, enum nk_buttons button);
nk_bool nk_input_is_mouse_released(const struct nk_input* in, enum nk_buttons button);
nk_bool nk_input_is_key_pressed(const struct nk_input* in, enum nk_keys key);
nk_bool nk_input_has_mouse_click_in_rect(const struct nk_input* in, enum nk_buttons button, struct nk_rect rect);

// ---- Windows, groups, layout -------------------------------------------------------
// A window keeps its state under its name. Returns nk_true when its content is
// to be built; nk_end is called whatever it returned.
nk_bool nk_begin(struct nk_context* ctx, const char* title, struct nk_rect bounds, nk_flags flags);
void nk_end(struct nk_context* ctx);
struct nk_command_buffer* nk_window_get_canvas(const struct nk_context* ctx);

void nk_layout_row_dynamic(struct nk_context* ctx, float height, int cols);
void nk_layout_row_static(struct nk_context* ctx, float height, int item_width, int cols);
void nk_layout_row_begin(struct nk_context* ctx, enum nk_layout_format fmt, float row_height, int cols);
void nk_layout_row_push(struct nk_context* ctx, float ratio_or_width);
void nk_layout_row_end(struct nk_context* ctx);
void nk_spacing(struct nk_context* ctx, int cols);
// Takes the next cell of the current row and gives its bounds in whole pixels.
enum nk_widget_layout_states nk_widget(struct nk_rect* bounds, const struct nk_context* ctx);
// The bounds the next widget will get, in whole pixels, without taking its cell.
struct nk_rect nk_widget_bounds(const struct nk_context* ctx);

// The scroll offset is kept between frames under title within the window.
// nk_group_end only when nk_group_begin returned nk_true.
nk_bool nk_group_begin(struct nk_context* ctx, const char* title, nk_flags flags);
void nk_group_end(struct nk_context* ctx);

// ---- Ours: measuring text --------------------------------------------------------
// The width `font` gives the first `len` bytes of `text`; 0 without a font or text.
float nk_ferry_text_width(const struct nk_user_font* font, const char* text, int len);
// Whether those bytes take at most `width`.
nk_bool nk_ferry_text_fits(const struct nk_user_font* font, const char* text, int len, float width);

// ---- Ours: keyboard focus and wheel step -------------------------------------------
// No widget focused and the ring hidden, as at start: for a change of screen, where the old
// places mean nothing.
void nk_ferry_focus_clear(struct nk_context* ctx);
// Asks for the focus on `place` from the next nk_input_end on, with the ring showing and, with
// `press`, pressed in that frame as Enter presses it: a click given by something other than the
// mouse or the keyboard. Between frames, or between nk_input_begin and nk_input_end.
void nk_ferry_focus_request(struct nk_context* ctx, int place, nk_bool press);
// The pixels one wheel notch scrolls the current group (or window); 0 or less restores a tenth
// of its height. Holds for the frame being built.
void nk_ferry_wheel_step(struct nk_context* ctx, float pixels);

// ---- Ours: the frame's description (nk_ferry_controls) ------------------------------
// Controls recorded from now on belong to live region `region` (0: none), until the next call.
void nk_ferry_live(struct nk_context* ctx, int region);
// Records a control the caller drew itself (a picture, a text it wrapped, a list's row) with
// `label`; dropped when the description is full. The controls the toolkit draws record themselves.
void nk_ferry_describe(struct nk_context* ctx, enum nk_ferry_control_kind kind, struct nk_rect bounds,
                       const char* label);
// The description of the frame built last (or being built): its controls in layout order.
const struct nk_ferry_controls* nk_ferry_controls_of(const struct nk_context* ctx);

// ---- Widgets ----------------------------------------------------------------------
void nk_label(struct nk_context* ctx, const char* text, nk_flags alignment);
void nk_label_colored(struct nk_context* ctx, const char* text, nk_flags alignment, struct nk_color color);
// Clicked in the frame in which the left button goes down over it, or a key presses it (focus).
nk_bool nk_button_label(struct nk_context* ctx, const char* title);
// A check box with its label, filling the next cell. A left press on the cell (or a key, while
// it has the focus) flips *active; returns nk_true in that frame only (the value changed),
// nk_false otherwise.
nk_bool nk_checkbox_label(struct nk_context* ctx, const char* label, nk_bool* active);
// The same, but a label too wide for its cell breaks at a space onto a second line when the cell
// is at least two lines of the font high (else it is cut as nk_checkbox_label cuts it).
nk_bool nk_ferry_checkbox_wrap(struct nk_context* ctx, const char* label, nk_bool* active);
// A single-line text field; returns nk_edit_events flags. It takes a place in the focus order:
// Tab onto it makes it active, Tab off it (or a press elsewhere) inactive. With NK_EDIT_SIG_ENTER,
// Enter in the active field reports NK_EDIT_COMMITED and deactivates it, as in Nuklear.
nk_flags nk_edit_buffer(struct nk_context* ctx, nk_flags flags, struct nk_text_edit* edit, nk_plugin_filter filter);
nk_bool nk_filter_default(const struct nk_text_edit* edit, nk_rune unicode);

// ---- Text editing ----------------------------------------------------------------
void nk_textedit_init_default(struct nk_text_edit* edit);  // empty, insert mode
// Inserts len bytes of UTF-8 at the cursor, replacing a selection; nk_false
// (nothing changed) when they do not fit.
nk_bool nk_textedit_paste(struct nk_text_edit* edit, const char* text, int len);
// Ours: pastes as much of the text as fits, cut at a whole UTF-8 character; the bytes pasted.
int nk_ferry_textedit_paste_cut(struct nk_text_edit* edit, const char* text, int len);
void nk_textedit_text(struct nk_text_edit* edit, const char* text, int len);  // typed text, filtered
void nk_textedit_delete(struct nk_text_edit* edit, int where, int len);       // glyph positions
void nk_textedit_delete_selection(struct nk_text_edit* edit);
void nk_textedit_select_all(struct nk_text_edit* edit);
nk_bool nk_textedit_cut(struct nk_text_edit* edit);
const char* nk_str_get_const(const struct nk_str* str);  // NUL-terminated
int nk_str_len(const struct nk_str* str);                // glyphs
int nk_str_len_char(const struct nk_str* str);           // bytes

// ---- Canvas --------------------------------------------------------------------------
void nk_push_scissor(struct nk_command_buffer* b, struct nk_rect r);
void nk_stroke_line(struct nk_command_buffer* b, float x0, float y0, float x1, float y1, float line_thickness,
                    struct nk_color c);
void nk_stroke_curve(struct nk_command_buffer* b, float ax, float ay, float ctrl0x, float ctrl0y, float ctrl1x,
                     float ctrl1y, float bx, float by, float line_thickness, struct nk_color c);
void nk_stroke_rect(struct nk_command_buffer* b, struct nk_rect rect, float rounding, float line_thickness,
                    struct nk_color c);
void nk_stroke_circle(struct nk_command_buffer* b, struct nk_rect rect, float line_thickness, struct nk_color c);
void nk_stroke_arc(struct nk_command_buffer* b, float cx, float cy, float radius, float a_min, float a_max,
                   float line_thickness, struct nk_color c);
void nk_stroke_triangle(struct nk_command_buffer* b, float x0, float y0, float x1, float y1, float x2, float y2,
                        float line_thickness, struct nk_color c);
void nk_stroke_polyline(struct nk_command_buffer* b, const float* points, int point_count, float line_thickness,
                        struct nk_color c);
void nk_stroke_polygon(struct nk_command_buffer* b, const float* points, int point_count, float line_thickness,
                       struct nk_color c);
void nk_fill_rect(struct nk_command_buffer* b, struct nk_rect rect, float rounding, struct nk_color c);
void nk_fill_rect_multi_color(struct nk_command_buffer* b, struct nk_rect rect, struct nk_color left,
                              struct nk_color top, struct nk_color right, struct nk_color bottom);
void nk_fill_circle(struct nk_command_buffer* b, struct nk_rect rect, struct nk_color c);
void nk_fill_arc(struct nk_command_buffer* b, float cx, float cy, float radius, float a_min, float a_max,
                 struct nk_color c);
void nk_fill_triangle(struct nk_command_buffer* b, float x0, float y0, float x1, float y1, float x2, float y2,
                      struct nk_color c);
void nk_fill_polygon(struct nk_command_buffer* b, const float* points, int point_count, struct nk_color c);
void nk_draw_image(struct nk_command_buffer* b, struct nk_rect rect, const struct nk_image* img, struct nk_color c);
// Cuts the text to the glyphs that fit rect.w.
void nk_draw_text(struct nk_command_buffer* b, struct nk_rect rect, const char* text, int len,
                  const struct nk_user_font* font, struct nk_color bg, struct nk_color fg);
void nk_push_custom(struct nk_command_buffer* b, struct nk_rect rect, nk_command_custom_callback callback,
                    nk_handle usr);

// ---- The frame's commands, in the order they were pushed ---------------------------
const struct nk_command* nk__begin(struct nk_context* ctx);
const struct nk_command* nk__next(struct nk_context* ctx, const struct nk_command* cmd);

#endif
