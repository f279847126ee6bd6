// The toolkit on a Windows window with plain GDI: an off-screen back buffer that each frame's
// commands are drawn into and that reaches the window in one BitBlt, a GDI font behind the
// toolkit's font interface, window messages turned into toolkit input, and the clipboard.
//
// Everything here runs on the window's thread. There is one backend per process (it serves one
// window); gdi_init sets it up and must come before every other operation but gdi_font_create.
#pragma once
#include <windows.h>

#include "toolkit/nk.h"

// The backend's one state record. Between gdi_init and gdi_shutdown `bitmap` (width x height)
// is selected into `memory_dc`, and between operations the stock DC_PEN and DC_BRUSH are.
struct GdiBackend {
  HBITMAP bitmap;  // the back buffer
  HDC window_dc;   // the window's DC handed to gdi_init; the caller owns it
  HDC memory_dc;   // every drawing operation draws here
  unsigned int width;
  unsigned int height;
  nk_context ctx;  // the toolkit context every toolkit call of the program goes to
};

// Zero at start. Outside render/ the program only reads it; tests also set its input.
extern GdiBackend gdi_backend;

// The widths of texts a font measured lately: the toolkit measures every label of every frame
// anew, and a window with nothing moving measures the same few texts 50 times a second.
const int FONT_WIDTHS_KEPT = 128;
const int FONT_WIDTH_TEXT_MAX = 64;  // bytes; a longer text is measured every time

struct GdiTextWidth {
  int length;  // bytes of `text`; 0 for a slot that holds nothing
  float width;
  char text[FONT_WIDTH_TEXT_MAX];
};

// A GDI font behind the toolkit's font interface. One heap record per font; the toolkit keeps
// pointers to `user_font`, so the font must outlive every use of the context.
struct GdiFont {
  nk_user_font user_font;  // zero until gdi_init or gdi_set_font fills it
  int height;              // cell height in pixels (tmHeight)
  HFONT hfont;
  HDC dc;                                 // measuring DC with hfont selected for the font's whole life
  GdiTextWidth widths[FONT_WIDTHS_KEPT];  // each text in the slot its hash picks
};

// ---- Surface and frame -------------------------------------------------------------------
// Fills the font's toolkit interface, makes a width x height back buffer compatible with
// window_dc, sets up the toolkit context with the font and installs the clipboard callbacks.
// Returns the context.
nk_context* gdi_init(GdiFont* font, HDC window_dc, unsigned int width, unsigned int height);
// Clears the back buffer to `clear` (within the clip region the last scissor left), draws the
// frame's commands in order, copies the result to window_dc and empties the command list.
void gdi_render(nk_color clear);
// Makes `font` the toolkit's current font.
void gdi_set_font(GdiFont* font);
// Releases the back buffer, the memory DC and the toolkit context; the backend is zero again, as
// at start. The fonts and the window's DC are the caller's.
void gdi_shutdown();
// Replaces the back buffer when the size differs; its new pixels are undefined until drawn.
void gdi_resize(unsigned int width, unsigned int height);
// Copies the whole back buffer to `dc` at (0, 0).
void gdi_present(HDC dc);
// Fills the back buffer's rectangle with `color`, clipped by dc's clip region.
void gdi_clear(HDC dc, nk_color color);
// r | g << 8 | b << 16: alpha never reaches GDI.
COLORREF gdi_color(nk_color color);

// ---- Draw commands (one per command type; dc is the memory DC) -----------------------------
// Polygon fills copy at most this many points; the rest of a longer polygon is ignored.
const int MAX_POLYGON_POINTS = 64;

// Replaces the clip region: drawing reaches w + 1 columns and h + 1 rows from (x, y).
void gdi_scissor(HDC dc, float x, float y, float w, float h);
void gdi_stroke_line(HDC dc, short x0, short y0, short x1, short y1, unsigned short thickness, nk_color color);
void gdi_stroke_curve(HDC dc, nk_vec2i begin, nk_vec2i ctrl0, nk_vec2i ctrl1, nk_vec2i end, unsigned short thickness,
                      nk_color color);
void gdi_stroke_rect(HDC dc, short x, short y, unsigned short w, unsigned short h, unsigned short rounding,
                     unsigned short thickness, nk_color color);
void gdi_fill_rect(HDC dc, short x, short y, unsigned short w, unsigned short h, unsigned short rounding,
                   nk_color color);
// Corner colours: top left `left`, top right `top`, bottom left `right`, bottom right `bottom`.
void gdi_rect_multi_color(HDC dc, short x, short y, unsigned short w, unsigned short h, nk_color left, nk_color top,
                          nk_color right, nk_color bottom);
void gdi_stroke_circle(HDC dc, short x, short y, unsigned short w, unsigned short h, unsigned short thickness,
                       nk_color color);
void gdi_fill_circle(HDC dc, short x, short y, unsigned short w, unsigned short h, nk_color color);
// A pie wedge counterclockwise over the angles a0 to a0 + a1 (radians).
void gdi_stroke_arc(HDC dc, short cx, short cy, unsigned short r, float a0, float a1, unsigned short thickness,
                    nk_color color);
void gdi_fill_arc(HDC dc, short cx, short cy, unsigned short r, float a0, float a1, nk_color color);
void gdi_stroke_triangle(HDC dc, nk_vec2i a, nk_vec2i b, nk_vec2i c, unsigned short thickness, nk_color color);
void gdi_fill_triangle(HDC dc, nk_vec2i a, nk_vec2i b, nk_vec2i c, nk_color color);
// Closed outline through `count` points.
void gdi_stroke_polygon(HDC dc, const nk_vec2i* points, unsigned short count, unsigned short thickness, nk_color color);
void gdi_fill_polygon(HDC dc, const nk_vec2i* points, unsigned short count, nk_color color);
// Open line through `count` points.
void gdi_stroke_polyline(HDC dc, const nk_vec2i* points, unsigned short count, unsigned short thickness,
                         nk_color color);
// Scales the whole bitmap in image.handle to the rectangle, on the back buffer.
void gdi_draw_image(short x, short y, unsigned short w, unsigned short h, nk_image image);
// Sets the four 16-bit channels of `vertex` from `color` (8 bits in the high byte), opaque.
void gdi_vertex_color(TRIVERTEX* vertex, nk_color color);

// Makes `image` a 24-bit DIB section from `pixels`: height rows of width pixels, top row first,
// 3 bytes (blue, green, red) a pixel, no row padding. Leaves `image` alone when an argument is
// unusable and without a handle when the bitmap cannot be made.
void gdi_image_create(nk_image* image, const unsigned char* pixels, int width, int height);
// Deletes the bitmap of an image made by gdi_image_create and zeroes the image.
void gdi_image_free(nk_image* image);

// ---- Font and text ---------------------------------------------------------------------------
// A font of cell height `height` pixels with the 8-bit face name `face`; null when the record
// cannot be allocated. Release with gdi_font_destroy.
GdiFont* gdi_font_create(const char* face, int height);
// The toolkit's width callback: width in pixels of `length` UTF-8 bytes in the font that
// `handle` points to (the font's own size; `height` is not used). 0 for a null font or text,
// -1 when GDI cannot measure. A width measured before is taken from the font's `widths`.
float gdi_font_width(nk_handle handle, float height, const char* text, int length);
// Deselects the font from the DCs that hold it and deletes it. A null font is allowed.
void gdi_font_destroy(GdiFont* font);
// Draws the glyphs of one text command at (x, y) (top left of the first cell) in `foreground`,
// on a transparent background; w, h and `background` are not used. Leaves the font and the
// transparent mode selected in dc; draws and changes nothing for an empty or null text.
void gdi_draw_text(HDC dc, short x, short y, unsigned short w, unsigned short h, const char* text, int length,
                   GdiFont* font, nk_color background, nk_color foreground);

// ---- Input ---------------------------------------------------------------------------------
// Turns one window message into toolkit input on the backend's context; call between
// nk_input_begin and nk_input_end. `window` takes the mouse capture and is painted on WM_PAINT.
// True when the message became input or was painted, false otherwise (and always for WM_SIZE).
bool gdi_handle_event(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// ---- Clipboard (the toolkit's text-field callbacks; `handle` is not used) -------------------
// Inserts the clipboard's CF_UNICODETEXT text into `edit` as UTF-8.
void gdi_clipboard_paste(nk_handle handle, nk_text_edit* edit);
// Puts `length` UTF-8 bytes on the clipboard as CF_UNICODETEXT, owned by the backend's window.
void gdi_clipboard_copy(nk_handle handle, const char* text, int length);
// The same, saying whether the text is on the clipboard now (another program may hold it open).
bool gdi_clipboard_put(const char* text, int length);
