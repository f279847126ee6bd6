// The back buffer, the backend's set-up and the per-frame walk over the toolkit's commands.
#include "render/gdi.h"

#include <string.h>

// The one backend state: device contexts, back buffer, its size and the toolkit context. Being
// global it starts zeroed, so memory_dc is null until gdi_init and again after gdi_shutdown, which
// gdi_font_destroy relies on when it looks for the font there.
GdiBackend gdi_backend;

namespace {

// Ties the font to the toolkit both ways: the toolkit hands userdata back to gdi_font_width when
// it measures text, and command_font recovers the GdiFont from it when it draws. The toolkit keeps
// pointers into the GdiFont, so it must neither move nor be freed while in use.
void fill_user_font(GdiFont* font) {
  font->user_font.userdata = nk_handle_ptr(font);
  font->user_font.height = (float)font->height;
  font->user_font.width = gdi_font_width;
}

// The text command's font is the user_font inside a GdiFont; its userdata points back to it.
GdiFont* command_font(const nk_command_text* t) { return t->font ? (GdiFont*)t->font->userdata.ptr : nullptr; }

// Every command starts with the nk_command header, and its type alone tells which larger struct it
// really is, so each cast holds only under its own case label.
void draw_command(HDC dc, const nk_command* cmd) {
  switch (cmd->type) {
    case NK_COMMAND_SCISSOR: {
      const nk_command_scissor* s = (const nk_command_scissor*)cmd;
      gdi_scissor(dc, (float)s->x, (float)s->y, (float)s->w, (float)s->h);
    } break;
    case NK_COMMAND_LINE: {
      const nk_command_line* l = (const nk_command_line*)cmd;
      gdi_stroke_line(dc, l->begin.x, l->begin.y, l->end.x, l->end.y, l->line_thickness, l->color);
    } break;
    case NK_COMMAND_CURVE: {
      const nk_command_curve* c = (const nk_command_curve*)cmd;
      gdi_stroke_curve(dc, c->begin, c->ctrl[0], c->ctrl[1], c->end, c->line_thickness, c->color);
    } break;
    case NK_COMMAND_RECT: {
      const nk_command_rect* r = (const nk_command_rect*)cmd;
      gdi_stroke_rect(dc, r->x, r->y, r->w, r->h, r->rounding, r->line_thickness, r->color);
    } break;
    case NK_COMMAND_RECT_FILLED: {
      const nk_command_rect_filled* r = (const nk_command_rect_filled*)cmd;
      gdi_fill_rect(dc, r->x, r->y, r->w, r->h, r->rounding, r->color);
    } break;
    case NK_COMMAND_RECT_MULTI_COLOR: {
      const nk_command_rect_multi_color* r = (const nk_command_rect_multi_color*)cmd;
      gdi_rect_multi_color(dc, r->x, r->y, r->w, r->h, r->left, r->top, r->right, r->bottom);
    } break;
    case NK_COMMAND_CIRCLE: {
      const nk_command_circle* c = (const nk_command_circle*)cmd;
      gdi_stroke_circle(dc, c->x, c->y, c->w, c->h, c->line_thickness, c->color);
    } break;
    case NK_COMMAND_CIRCLE_FILLED: {
      const nk_command_circle_filled* c = (const nk_command_circle_filled*)cmd;
      gdi_fill_circle(dc, c->x, c->y, c->w, c->h, c->color);
    } break;
    case NK_COMMAND_ARC: {
      const nk_command_arc* a = (const nk_command_arc*)cmd;
      // The two entries of a->a are the start and end angles, in radians.
      gdi_stroke_arc(dc, a->cx, a->cy, a->r, a->a[0], a->a[1], a->line_thickness, a->color);
    } break;
    case NK_COMMAND_ARC_FILLED: {
      const nk_command_arc_filled* a = (const nk_command_arc_filled*)cmd;
      gdi_fill_arc(dc, a->cx, a->cy, a->r, a->a[0], a->a[1], a->color);
    } break;
    case NK_COMMAND_TRIANGLE: {
      const nk_command_triangle* t = (const nk_command_triangle*)cmd;
      gdi_stroke_triangle(dc, t->a, t->b, t->c, t->line_thickness, t->color);
    } break;
    case NK_COMMAND_TRIANGLE_FILLED: {
      const nk_command_triangle_filled* t = (const nk_command_triangle_filled*)cmd;
      gdi_fill_triangle(dc, t->a, t->b, t->c, t->color);
    } break;
    case NK_COMMAND_POLYGON: {
      const nk_command_polygon* p = (const nk_command_polygon*)cmd;
      gdi_stroke_polygon(dc, p->points, p->point_count, p->line_thickness, p->color);
    } break;
    case NK_COMMAND_POLYGON_FILLED: {
      const nk_command_polygon_filled* p = (const nk_command_polygon_filled*)cmd;
      gdi_fill_polygon(dc, p->points, p->point_count, p->color);
    } break;
    case NK_COMMAND_POLYLINE: {
      const nk_command_polyline* p = (const nk_command_polyline*)cmd;
      gdi_stroke_polyline(dc, p->points, p->point_count, p->line_thickness, p->color);
    } break;
    case NK_COMMAND_TEXT: {
      const nk_command_text* t = (const nk_command_text*)cmd;
      // A command without a font yields a null GdiFont here, and gdi_draw_text then draws nothing.
      gdi_draw_text(dc, t->x, t->y, t->w, t->h, t->string, t->length, command_font(t), t->background, t->foreground);
    } break;
    case NK_COMMAND_IMAGE: {
      const nk_command_image* i = (const nk_command_image*)cmd;
      gdi_draw_image(i->x, i->y, i->w, i->h, i->img);
    } break;
    // These types and unknown ones leave the DC untouched, and the walk goes on with the next
    // command.
    case NK_COMMAND_NOP:
    case NK_COMMAND_CUSTOM:
    default: break;
  }
}

}  // namespace

// COLORREF keeps red in the lowest byte, the reverse of the usual RGB hex order: r 255, g 128, b 0
// gives 0x000080FF. Alpha is dropped, since the top byte must stay zero for a plain colour.
COLORREF gdi_color(nk_color color) { return (COLORREF)color.r | ((COLORREF)color.g << 8) | ((COLORREF)color.b << 16); }

// The window DC and the font are kept, not copied, and gdi_shutdown releases neither: both stay
// the caller's and must outlive their use here.
nk_context* gdi_init(GdiFont* font, HDC window_dc, unsigned int width, unsigned int height) {
  fill_user_font(font);
  // Made from the window DC because a new memory DC holds a 1x1 monochrome bitmap, and a bitmap
  // compatible with that would be monochrome too.
  gdi_backend.bitmap = CreateCompatibleBitmap(window_dc, (int)width, (int)height);
  gdi_backend.window_dc = window_dc;
  gdi_backend.memory_dc = CreateCompatibleDC(window_dc);
  gdi_backend.width = width;
  gdi_backend.height = height;
  SelectObject(gdi_backend.memory_dc, gdi_backend.bitmap);
  nk_init_default(&gdi_backend.ctx, &font->user_font);
  // Set after nk_init_default, which zeroes the context and would wipe the callbacks.
  gdi_backend.ctx.clip.copy = gdi_clipboard_copy;
  gdi_backend.ctx.clip.paste = gdi_clipboard_paste;
  return &gdi_backend.ctx;
}

// Call once the frame's widgets are built. Everything is drawn into the back buffer and reaches
// the window in a single copy, so no half-drawn frame shows.
void gdi_render(nk_color clear) {
  HDC dc = gdi_backend.memory_dc;
  // Each operation only recolours these stock objects, so no pen or brush is made per frame.
  SelectObject(dc, GetStockObject(DC_PEN));
  SelectObject(dc, GetStockObject(DC_BRUSH));
  gdi_clear(dc, clear);
  for (const nk_command* cmd = nk__begin(&gdi_backend.ctx); cmd; cmd = nk__next(&gdi_backend.ctx, cmd)) {
    draw_command(dc, cmd);
  }
  gdi_present(gdi_backend.window_dc);
  // Comes last because it discards the commands the loop walks, and it must run each frame before
  // new widgets are built.
  nk_clear(&gdi_backend.ctx);
}

// Does not free the previous font; call this before destroying that one, or the toolkit is left
// pointing at freed memory.
void gdi_set_font(GdiFont* font) {
  fill_user_font(font);
  nk_style_set_font(&gdi_backend.ctx, &font->user_font);
}

void gdi_shutdown() {
  DeleteDC(gdi_backend.memory_dc);  // the bitmap leaves the DC with it, so that it can be deleted
  DeleteObject(gdi_backend.bitmap);
  nk_free(&gdi_backend.ctx);
  memset(&gdi_backend, 0, sizeof gdi_backend);  // as at start: gdi_init may run again
}

// The new bitmap does not receive the old picture, so a gdi_render is needed before the next
// gdi_present. The memory DC itself stays, and with it the selected pen, brush and font.
void gdi_resize(unsigned int width, unsigned int height) {
  if (width == gdi_backend.width && height == gdi_backend.height) return;
  HBITMAP bitmap = CreateCompatibleBitmap(gdi_backend.window_dc, (int)width, (int)height);
  // The old bitmap must leave the DC first: DeleteObject fails on a selected bitmap.
  HGDIOBJ old = SelectObject(gdi_backend.memory_dc, bitmap);
  DeleteObject(old);
  gdi_backend.bitmap = bitmap;
  gdi_backend.width = width;
  gdi_backend.height = height;
}

// The target is a parameter, so the last frame can be copied again to another DC without walking
// the commands.
void gdi_present(HDC dc) {
  BitBlt(dc, 0, 0, (int)gdi_backend.width, (int)gdi_backend.height, gdi_backend.memory_dc, 0, 0, SRCCOPY);
}

void gdi_clear(HDC dc, nk_color color) {
  RECT rect;
  SetRect(&rect, 0, 0, (int)gdi_backend.width, (int)gdi_backend.height);
  // ETO_OPAQUE fills the rectangle with the background colour, so this must precede the
  // ExtTextOutW call.
  SetBkColor(dc, gdi_color(color));
  // ExtTextOutW with ETO_OPAQUE and no text is GDI's cheapest solid fill and needs no brush.
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}
