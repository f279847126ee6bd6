// One GDI translation per toolkit shape, clip and image command, and the image helpers.
//
// Between operations the memory DC holds the stock DC_PEN and DC_BRUSH; an operation recolours
// them, and only a line thickness other than 1 makes a pen of its own, deleted again before the
// operation returns.
#include <string.h>

#include "render/gdi.h"

namespace {

// The pen an operation draws with: either the recoloured DC pen (made is null) or a pen it made
// and must delete.
struct LinePen {
  HPEN made;
};

// Arcs ask for flat ends, so that a thick wedge outline does not bulge past its radii.
LinePen pen_begin(HDC dc, unsigned short thickness, COLORREF colour, bool flat_ends) {
  LinePen pen = {nullptr};
  if (thickness == 1) {
    SetDCPenColor(dc, colour);
    return pen;
  }
  if (flat_ends) {
    LOGBRUSH brush = {BS_SOLID, colour, 0};
    pen.made = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_SOLID, thickness, &brush, 0, nullptr);
  } else {
    // Width 0 is a cosmetic pen, one pixel wide whatever the mapping mode.
    pen.made = CreatePen(PS_SOLID, thickness, colour);
  }
  if (pen.made) SelectObject(dc, pen.made);
  return pen;
}

LinePen line_pen_begin(HDC dc, unsigned short thickness, COLORREF colour) {
  return pen_begin(dc, thickness, colour, false);
}

void line_pen_end(HDC dc, LinePen pen) {
  if (!pen.made) return;
  // A pen still selected cannot be deleted, so the resting pen goes back first.
  SelectObject(dc, GetStockObject(DC_PEN));
  DeleteObject(pen.made);
}

// A polyline, closed back to its first point for a polygon outline.
void stroke_points(HDC dc, const nk_vec2i* points, unsigned short count, unsigned short thickness, nk_color color,
                   bool closed) {
  LinePen pen = line_pen_begin(dc, thickness, gdi_color(color));
  if (count > 0) {
    MoveToEx(dc, points[0].x, points[0].y, nullptr);
    for (int i = 1; i < count; ++i) LineTo(dc, points[i].x, points[i].y);
    if (closed) LineTo(dc, points[0].x, points[0].y);
  }
  line_pen_end(dc, pen);
}

// Filled shapes give the outline GDI draws around them the fill's colour.
void fill_colour(HDC dc, COLORREF colour) {
  SetDCPenColor(dc, colour);
  SetDCBrushColor(dc, colour);
}

// Rectangle, Ellipse and Pie always fill their inside; an outline-only shape needs the null brush.
HGDIOBJ hollow_begin(HDC dc) { return SelectObject(dc, GetStockObject(NULL_BRUSH)); }
void hollow_end(HDC dc, HGDIOBJ replaced) { SelectObject(dc, replaced); }

POINT to_point(nk_vec2i p) {
  POINT out = {p.x, p.y};
  return out;
}

// A point on the circle of radius r around (cx, cy) at angle `a`, truncated toward zero.
POINT radial_point(int cx, int cy, int r, float a) {
  POINT p = {cx + (int)(nk_cos(a) * (float)r), cy + (int)(nk_sin(a) * (float)r)};
  return p;
}

// The toolkit keeps the start angle in a0 and the sweep's end in a1; GDI draws the wedge
// counterclockwise from the first radial point to the second, so the first point is taken at
// a0 + a1 and the second at a0.
void pie(HDC dc, int cx, int cy, int r, float a0, float a1) {
  POINT from = radial_point(cx, cy, r, a0 + a1);
  POINT to = radial_point(cx, cy, r, a0);
  Pie(dc, cx - r, cy - r, cx + r, cy + r, from.x, from.y, to.x, to.y);
}

// Rows of a 24-bit DIB are padded to whole 4-byte words.
int dib_stride(int width) { return (width * 3 + 3) & ~3; }

}  // namespace

void gdi_scissor(HDC dc, float x, float y, float w, float h) {
  SelectClipRgn(dc, nullptr);
  // GDI's clip rectangle leaves out its right and bottom edges; the toolkit's includes them.
  IntersectClipRect(dc, (int)x, (int)y, (int)(x + w + 1.0f), (int)(y + h + 1.0f));
}

void gdi_stroke_line(HDC dc, short x0, short y0, short x1, short y1, unsigned short thickness, nk_color color) {
  LinePen pen = line_pen_begin(dc, thickness, gdi_color(color));
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  line_pen_end(dc, pen);
}

void gdi_stroke_curve(HDC dc, nk_vec2i begin, nk_vec2i ctrl0, nk_vec2i ctrl1, nk_vec2i end, unsigned short thickness,
                      nk_color color) {
  const POINT points[4] = {to_point(begin), to_point(ctrl0), to_point(ctrl1), to_point(end)};
  LinePen pen = line_pen_begin(dc, thickness, gdi_color(color));
  PolyBezier(dc, points, 4);
  line_pen_end(dc, pen);
}

void gdi_stroke_rect(HDC dc, short x, short y, unsigned short w, unsigned short h, unsigned short rounding,
                     unsigned short thickness, nk_color color) {
  const int right = (int)x + (int)w;
  const int bottom = (int)y + (int)h;
  LinePen pen = line_pen_begin(dc, thickness, gdi_color(color));
  HGDIOBJ brush = hollow_begin(dc);
  if (rounding == 0) {
    Rectangle(dc, x, y, right, bottom);
  } else {
    RoundRect(dc, x, y, right, bottom, rounding, rounding);
  }
  hollow_end(dc, brush);
  line_pen_end(dc, pen);
}

void gdi_fill_rect(HDC dc, short x, short y, unsigned short w, unsigned short h, unsigned short rounding,
                   nk_color color) {
  const int right = (int)x + (int)w;
  const int bottom = (int)y + (int)h;
  if (rounding == 0) {
    RECT rect;
    SetRect(&rect, x, y, right, bottom);
    SetBkColor(dc, gdi_color(color));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    return;
  }
  fill_colour(dc, gdi_color(color));
  RoundRect(dc, x, y, right, bottom, rounding, rounding);
}

void gdi_vertex_color(TRIVERTEX* vertex, nk_color color) {
  vertex->Red = (COLOR16)(color.r << 8);
  vertex->Green = (COLOR16)(color.g << 8);
  vertex->Blue = (COLOR16)(color.b << 8);
  vertex->Alpha = 0xFF00;
}

void gdi_rect_multi_color(HDC dc, short x, short y, unsigned short w, unsigned short h, nk_color left, nk_color top,
                          nk_color right, nk_color bottom) {
  const LONG x1 = (LONG)x + (LONG)w;
  const LONG y1 = (LONG)y + (LONG)h;
  TRIVERTEX vertices[4];
  vertices[0].x = x;
  vertices[0].y = y;
  vertices[1].x = x1;
  vertices[1].y = y;
  vertices[2].x = x;
  vertices[2].y = y1;
  vertices[3].x = x1;
  vertices[3].y = y1;
  gdi_vertex_color(&vertices[0], left);
  gdi_vertex_color(&vertices[1], top);
  gdi_vertex_color(&vertices[2], right);
  gdi_vertex_color(&vertices[3], bottom);
  GRADIENT_TRIANGLE triangles[2] = {{0, 1, 2}, {2, 1, 3}};
  GdiGradientFill(dc, vertices, 4, triangles, 2, GRADIENT_FILL_TRIANGLE);
}

void gdi_stroke_circle(HDC dc, short x, short y, unsigned short w, unsigned short h, unsigned short thickness,
                       nk_color color) {
  LinePen pen = line_pen_begin(dc, thickness, gdi_color(color));
  HGDIOBJ brush = hollow_begin(dc);
  Ellipse(dc, x, y, (int)x + (int)w, (int)y + (int)h);
  hollow_end(dc, brush);
  line_pen_end(dc, pen);
}

void gdi_fill_circle(HDC dc, short x, short y, unsigned short w, unsigned short h, nk_color color) {
  fill_colour(dc, gdi_color(color));
  Ellipse(dc, x, y, (int)x + (int)w, (int)y + (int)h);
}

void gdi_stroke_arc(HDC dc, short cx, short cy, unsigned short r, float a0, float a1, unsigned short thickness,
                    nk_color color) {
  LinePen pen = pen_begin(dc, thickness, gdi_color(color), true);
  HGDIOBJ brush = hollow_begin(dc);
  SetArcDirection(dc, AD_COUNTERCLOCKWISE);
  pie(dc, cx, cy, r, a0, a1);
  hollow_end(dc, brush);
  line_pen_end(dc, pen);
}

void gdi_fill_arc(HDC dc, short cx, short cy, unsigned short r, float a0, float a1, nk_color color) {
  fill_colour(dc, gdi_color(color));
  pie(dc, cx, cy, r, a0, a1);
}

void gdi_stroke_triangle(HDC dc, nk_vec2i a, nk_vec2i b, nk_vec2i c, unsigned short thickness, nk_color color) {
  const POINT points[4] = {to_point(a), to_point(b), to_point(c), to_point(a)};
  LinePen pen = line_pen_begin(dc, thickness, gdi_color(color));
  Polyline(dc, points, 4);
  line_pen_end(dc, pen);
}

void gdi_fill_triangle(HDC dc, nk_vec2i a, nk_vec2i b, nk_vec2i c, nk_color color) {
  const POINT points[3] = {to_point(a), to_point(b), to_point(c)};
  fill_colour(dc, gdi_color(color));
  Polygon(dc, points, 3);
}

void gdi_stroke_polygon(HDC dc, const nk_vec2i* points, unsigned short count, unsigned short thickness,
                        nk_color color) {
  stroke_points(dc, points, count, thickness, color, true);
}

void gdi_fill_polygon(HDC dc, const nk_vec2i* points, unsigned short count, nk_color color) {
  POINT copied[MAX_POLYGON_POINTS];
  int n = 0;
  while (n < count && n < MAX_POLYGON_POINTS) {
    copied[n] = to_point(points[n]);
    ++n;
  }
  fill_colour(dc, gdi_color(color));
  Polygon(dc, copied, n);
}

void gdi_stroke_polyline(HDC dc, const nk_vec2i* points, unsigned short count, unsigned short thickness,
                         nk_color color) {
  stroke_points(dc, points, count, thickness, color, false);
}

void gdi_draw_image(short x, short y, unsigned short w, unsigned short h, nk_image image) {
  HDC target = gdi_backend.memory_dc;
  HBITMAP bitmap = (HBITMAP)image.handle.ptr;
  if (!target || !bitmap) return;
  HDC source = CreateCompatibleDC(target);
  BITMAP info;
  memset(&info, 0, sizeof(info));
  GetObjectA(bitmap, sizeof(info), &info);
  SelectObject(source, bitmap);
  StretchBlt(target, x, y, w, h, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  // Deleting the DC also lets go of the bitmap, which stays the image's.
  DeleteDC(source);
}

void gdi_image_create(nk_image* image, const unsigned char* pixels, int width, int height) {
  if (!image || !pixels || width <= 0 || height <= 0) return;
  image->w = (nk_ushort)width;
  image->h = (nk_ushort)height;
  image->region[0] = 0;
  image->region[1] = 0;
  image->region[2] = (nk_ushort)width;
  image->region[3] = (nk_ushort)height;
  const int stride = dib_stride(width);
  BITMAPINFO info;
  memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // positive: rows stored bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = (DWORD)stride * (DWORD)height;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return;
  const size_t row_bytes = (size_t)width * 3;
  for (int k = 0; k < height; ++k) {
    unsigned char* row = (unsigned char*)bits + (size_t)(height - 1 - k) * (size_t)stride;
    memcpy(row, pixels + (size_t)k * row_bytes, row_bytes);
  }
  image->handle.ptr = bitmap;
}

void gdi_image_free(nk_image* image) {
  if (!image || !image->handle.ptr) return;
  DeleteObject((HBITMAP)image->handle.ptr);
  memset(image, 0, sizeof(*image));
}
