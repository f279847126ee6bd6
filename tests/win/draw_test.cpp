// Draw commands checked on the back buffer's pixels, the pens they make, and the image helpers.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "tests/win/render_fixture.h"

namespace {

const int W = (int)BUFFER_WIDTH;
const int H = (int)BUFFER_HEIGHT;
const COLORREF BLACK = RGB(0, 0, 0);
const float QUARTER = 1.57079633f;

// ---- Every command type, pushed as the toolkit records it and walked by gdi_render ----------

// Each type draws in its own 60 x 60 cell with a colour of its own; `hit` must take the colour
// and `miss` stay black (with no hit point, some pixels of the cell must take the colour). Images
// go through the frame walk in the Images tests.
struct CommandCase {
  const char* name;
  void (*push)(nk_command_buffer* canvas, float x, float y, nk_color c);
  int hit_x, hit_y;
  int miss_x, miss_y;  // -1: not checked
};

const float POLY_SQUARE[] = {10, 10, 50, 10, 50, 50, 10, 50};

float* shifted(const float* points, int count, float x, float y, float* out) {
  for (int i = 0; i < count; ++i) {
    out[2 * i] = points[2 * i] + x;
    out[2 * i + 1] = points[2 * i + 1] + y;
  }
  return out;
}

const CommandCase COMMAND_CASES[] = {
    {"line",
     [](nk_command_buffer* b, float x, float y, nk_color c) {
       nk_stroke_line(b, x + 10, y + 30, x + 50, y + 30, 3, c);
     },
     30, 30, 30, 40},
    {"curve",
     [](nk_command_buffer* b, float x, float y, nk_color c) {
       nk_stroke_curve(b, x + 10, y + 30, x + 20, y + 30, x + 40, y + 30, x + 50, y + 30, 3, c);
     },
     30, 30, 30, 40},
    {"rect",
     [](nk_command_buffer* b, float x, float y, nk_color c) {
       nk_stroke_rect(b, nk_rect(x + 10, y + 10, 40, 40), 0, 3, c);
     },
     10, 30, 30, 30},
    {"rect filled",
     [](nk_command_buffer* b, float x, float y, nk_color c) { nk_fill_rect(b, nk_rect(x + 10, y + 10, 40, 40), 0, c); },
     30, 30, 55, 55},
    {"rect multi colour",
     [](nk_command_buffer* b, float x, float y, nk_color c) {
       nk_fill_rect_multi_color(b, nk_rect(x + 10, y + 10, 40, 40), c, c, c, c);
     },
     30, 30, 55, 55},
    {"circle",
     [](nk_command_buffer* b, float x, float y, nk_color c) {
       nk_stroke_circle(b, nk_rect(x + 10, y + 10, 40, 40), 3, c);
     },
     11, 30, 30, 30},
    {"circle filled",
     [](nk_command_buffer* b, float x, float y, nk_color c) { nk_fill_circle(b, nk_rect(x + 10, y + 10, 40, 40), c); },
     30, 30, 12, 12},
    {"arc",
     [](nk_command_buffer* b, float x, float y, nk_color c) { nk_stroke_arc(b, x + 30, y + 30, 20, 0, QUARTER, 3, c); },
     40, 30, 37, 37},
    {"arc filled",
     [](nk_command_buffer* b, float x, float y, nk_color c) { nk_fill_arc(b, x + 30, y + 30, 20, 0, QUARTER, c); }, 37,
     37, 23, 23},
    {"triangle",
     [](nk_command_buffer* b, float x, float y, nk_color c) {
       nk_stroke_triangle(b, x + 10, y + 50, x + 50, y + 50, x + 30, y + 10, 3, c);
     },
     30, 50, 30, 40},
    {"triangle filled",
     [](nk_command_buffer* b, float x, float y, nk_color c) {
       nk_fill_triangle(b, x + 10, y + 50, x + 50, y + 50, x + 30, y + 10, c);
     },
     30, 40, 12, 12},
    {"polygon",
     [](nk_command_buffer* b, float x, float y, nk_color c) {
       float p[8];
       nk_stroke_polygon(b, shifted(POLY_SQUARE, 4, x, y, p), 4, 3, c);
     },
     10, 30, 30, 30},  // (10, 30) lies on the closing segment
    {"polygon filled",
     [](nk_command_buffer* b, float x, float y, nk_color c) {
       float p[8];
       nk_fill_polygon(b, shifted(POLY_SQUARE, 4, x, y, p), 4, c);
     },
     30, 30, 55, 55},
    {"polyline",
     [](nk_command_buffer* b, float x, float y, nk_color c) {
       float p[8];
       nk_stroke_polyline(b, shifted(POLY_SQUARE, 4, x, y, p), 4, 3, c);
     },
     30, 50, 10, 30},  // open: no segment back to the first point
    {"text",
     [](nk_command_buffer* b, float x, float y, nk_color c) {
       nk_draw_text(b, nk_rect(x + 5, y + 20, 55, 20), "WWW", 3, &render_fixture()->font->user_font, nk_rgb(0, 0, 0),
                    c);
     },
     -1, -1, -1, -1},  // glyphs: some pixels of the cell take the colour
};

TEST(Commands, EveryTypeReachesTheBackBufferThroughTheFrameWalk) {
  ASSERT_TRUE(render_fixture());
  reset_back_buffer(BLACK);
  nk_command_buffer canvas = frame_canvas();
  nk_push_scissor(&canvas, nk_rect(0, 0, (float)W, (float)H));
  const int count = (int)(sizeof(COMMAND_CASES) / sizeof(COMMAND_CASES[0]));
  for (int i = 0; i < count; ++i) {
    const nk_color c = nk_rgb(40 + i * 10, 255 - i * 10, 100 + i);
    COMMAND_CASES[i].push(&canvas, (float)(i % 5 * 60), (float)(i / 5 * 60), c);
  }
  gdi_render(nk_rgb(0, 0, 0));
  for (int i = 0; i < count; ++i) {
    const CommandCase& k = COMMAND_CASES[i];
    const int x = i % 5 * 60, y = i / 5 * 60;
    const COLORREF c = RGB(40 + i * 10, 255 - i * 10, 100 + i);
    if (k.hit_x >= 0) {
      EXPECT_EQ(pixel(x + k.hit_x, y + k.hit_y), c) << k.name;
    } else {
      EXPECT_GT(count_pixels(x, y, x + 60, y + 60, c), 10) << k.name;
    }
    if (k.miss_x >= 0) {
      EXPECT_EQ(pixel(x + k.miss_x, y + k.miss_y), BLACK) << k.name;
    }
  }
}

// ---- Rectangles, scissor, polygons, arcs, gradients ------------------------------------------

TEST(Commands, FilledRectangleIsOpaqueAndRoundingCutsTheCorners) {
  ASSERT_TRUE(render_fixture());
  reset_back_buffer(BLACK);
  HDC dc = gdi_backend.memory_dc;
  gdi_fill_rect(dc, 10, 10, 40, 40, 0, nk_rgba(255, 0, 0, 0));
  EXPECT_EQ(count_pixels(0, 0, 60, 60, RGB(255, 0, 0)), 40 * 40);
  EXPECT_EQ(pixel(10, 10), RGB(255, 0, 0));

  gdi_fill_rect(dc, 100, 10, 40, 40, 8, nk_rgb(0, 255, 0));
  EXPECT_EQ(pixel(100, 10), BLACK) << "corner cut";
  EXPECT_EQ(pixel(100, 30), RGB(0, 255, 0)) << "edge kept";
  EXPECT_EQ(pixel(120, 30), RGB(0, 255, 0));

  gdi_stroke_rect(dc, 150, 10, 40, 40, 8, 1, nk_rgb(0, 0, 255));
  EXPECT_EQ(pixel(150, 10), BLACK);
  EXPECT_EQ(pixel(150, 30), RGB(0, 0, 255));
  EXPECT_EQ(pixel(170, 30), BLACK) << "outlined shapes are hollow";
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(DC_BRUSH)) << "resting brush back";
}

TEST(Commands, ScissorReachesOneMoreColumnAndRowAndReplacesTheLastOne) {
  ASSERT_TRUE(render_fixture());
  reset_back_buffer(BLACK);
  HDC dc = gdi_backend.memory_dc;
  gdi_scissor(dc, 0, 0, 10, 10);
  gdi_fill_rect(dc, 0, 0, (unsigned short)W, (unsigned short)H, 0, nk_rgb(255, 255, 0));
  EXPECT_EQ(count_pixels(0, 0, 40, 40, RGB(255, 255, 0)), 11 * 11);
  EXPECT_EQ(pixel(10, 10), RGB(255, 255, 0));

  gdi_scissor(dc, 5, 5, 20, 20);  // not narrowed by the first one
  gdi_fill_rect(dc, 0, 0, (unsigned short)W, (unsigned short)H, 0, nk_rgb(0, 255, 255));
  EXPECT_EQ(count_pixels(0, 0, 40, 40, RGB(0, 255, 255)), 21 * 21);
  EXPECT_EQ(pixel(25, 25), RGB(0, 255, 255));
  reset_back_buffer(BLACK);
}

TEST(Commands, FilledPolygonUsesItsFirst64Points) {
  ASSERT_TRUE(render_fixture());
  reset_back_buffer(BLACK);
  // 64 points along the top and bottom of the box (10..73, 10..40), then 6 far to the right.
  nk_vec2i points[70];
  for (int i = 0; i < 32; ++i) points[i] = {(short)(10 + 2 * i), 10};
  for (int i = 0; i < 32; ++i) points[32 + i] = {(short)(72 - 2 * i), 40};
  for (int i = 0; i < 6; ++i) points[64 + i] = {(short)(250 + i), (short)(100 + 40 * i)};
  gdi_fill_polygon(gdi_backend.memory_dc, points, 70, nk_rgb(255, 0, 255));
  EXPECT_EQ(pixel(40, 25), RGB(255, 0, 255));
  EXPECT_EQ(pixel(11, 25), RGB(255, 0, 255)) << "closed from point 64 back to point 1";
  EXPECT_EQ(count_pixels(80, 0, W, H, RGB(255, 0, 255)), 0) << "points past 64 ignored";

  reset_back_buffer(BLACK);
  gdi_fill_polygon(gdi_backend.memory_dc, points, 0, nk_rgb(255, 0, 255));
  EXPECT_EQ(count_pixels(0, 0, 100, 60, RGB(255, 0, 255)), 0);
}

// The wedge runs counterclockwise on screen from the angle a0 + a1 to a0: it covers the angles
// a0 to a0 + a1 (y grows downward, so angle pi/2 points down).
struct ArcCase {
  float a0, a1;
  int in_dx, in_dy;  // a point inside the wedge, from the centre
};
const ArcCase ARC_CASES[] = {
    {0, QUARTER, 10, 10},              // lower right
    {QUARTER, QUARTER, -10, 10},       // lower left
    {2 * QUARTER, QUARTER, -10, -10},  // upper left
    {3 * QUARTER, QUARTER, 10, -10},   // upper right
};

TEST(Commands, ArcsCoverTheAnglesFromStartOverTheSweep) {
  ASSERT_TRUE(render_fixture());
  HDC dc = gdi_backend.memory_dc;
  for (const ArcCase& a : ARC_CASES) {
    reset_back_buffer(BLACK);
    gdi_fill_arc(dc, 100, 100, 30, a.a0, a.a1, nk_rgb(255, 128, 0));
    int inside = 0;
    const int quadrants[4][2] = {{10, 10}, {-10, 10}, {-10, -10}, {10, -10}};
    for (const auto& q : quadrants) {
      const bool filled = pixel(100 + q[0], 100 + q[1]) == RGB(255, 128, 0);
      const bool expected = q[0] == a.in_dx && q[1] == a.in_dy;
      EXPECT_EQ(filled, expected) << "a0 " << a.a0 << " quadrant " << q[0] << "," << q[1];
      inside += filled;
    }
    EXPECT_EQ(inside, 1);
  }
  // The stroked arc is the wedge's outline: its radii, no fill; a thick pen is made and freed.
  reset_back_buffer(BLACK);
  gdi_stroke_arc(dc, 100, 100, 30, 0, QUARTER, 3, nk_rgb(0, 128, 255));
  EXPECT_EQ(pixel(115, 100), RGB(0, 128, 255));
  EXPECT_EQ(pixel(100, 115), RGB(0, 128, 255));
  EXPECT_EQ(pixel(110, 110), BLACK);
  EXPECT_EQ(GetArcDirection(dc), AD_COUNTERCLOCKWISE);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(DC_PEN));
}

TEST(Commands, MultiColourRectangleGivesEachCornerItsColour) {
  ASSERT_TRUE(render_fixture());
  reset_back_buffer(BLACK);
  // left -> top left, top -> top right, right -> bottom left, bottom -> bottom right.
  gdi_rect_multi_color(gdi_backend.memory_dc, 10, 10, 100, 100, nk_rgba(255, 0, 0, 0), nk_rgb(0, 255, 0),
                       nk_rgb(0, 0, 255), nk_rgb(255, 255, 255));
  const struct {
    int x, y;
    int r, g, b;
  } corners[] = {{11, 11, 1, 0, 0}, {108, 11, 0, 1, 0}, {11, 108, 0, 0, 1}, {108, 108, 1, 1, 1}};
  for (const auto& c : corners) {
    const COLORREF p = pixel(c.x, c.y);
    EXPECT_EQ(GetRValue(p) > 200, c.r == 1) << c.x << "," << c.y;
    EXPECT_EQ(GetGValue(p) > 200, c.g == 1) << c.x << "," << c.y;
    EXPECT_EQ(GetBValue(p) > 200, c.b == 1) << c.x << "," << c.y;
  }
}

// ---- Pens -----------------------------------------------------------------------------------

struct PenCase {
  unsigned short thickness;
  int rows;               // rows a horizontal line covers
  bool recolours_dc_pen;  // drawn with the stock DC pen
};
const PenCase PEN_CASES[] = {{1, 1, true}, {0, 1, false}, {3, 3, false}};

TEST(Pens, OnlyThicknessOneUsesTheDcPenAndMadePensAreLetGo) {
  ASSERT_TRUE(render_fixture());
  HDC dc = gdi_backend.memory_dc;
  for (const PenCase& p : PEN_CASES) {
    reset_back_buffer(BLACK);
    SetDCPenColor(dc, RGB(1, 1, 1));
    gdi_stroke_line(dc, 10, 20, 60, 20, p.thickness, nk_rgb(200, 100, 50));
    EXPECT_EQ(count_pixels(30, 10, 31, 30, RGB(200, 100, 50)), p.rows) << p.thickness;
    EXPECT_EQ(GetDCPenColor(dc) == RGB(200, 100, 50), p.recolours_dc_pen) << p.thickness;
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(DC_PEN)) << p.thickness;
  }
}

// More pens (and image DCs) than either system lets one process hold (Windows 10,000, wine about
// 65,000): had any command kept its object, creating one more would fail. GetGuiResources counts
// exactly on Windows; wine always answers 0.
const int LEAK_FRAMES = 12;
const int LEAK_ROUNDS_PER_FRAME = 800;

TEST(Pens, ManyFramesOfThickShapesLeaveNoGdiObjectBehind) {
  ASSERT_TRUE(render_fixture());
  const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const float square[] = {10, 10, 20, 10, 20, 20};
  const unsigned char one_pixel[3] = {0, 0, 255};
  nk_image image;
  memset(&image, 0, sizeof(image));
  gdi_image_create(&image, one_pixel, 1, 1);
  for (int frame = 0; frame < LEAK_FRAMES; ++frame) {
    nk_command_buffer canvas = frame_canvas();
    const nk_color c = nk_rgb(frame * 20, 100, 100);
    for (int i = 0; i < LEAK_ROUNDS_PER_FRAME; ++i) {
      nk_stroke_line(&canvas, 0, 0, 30, 30, 3, c);
      nk_stroke_curve(&canvas, 0, 0, 5, 9, 9, 5, 30, 30, 3, c);
      nk_stroke_rect(&canvas, nk_rect(5, 5, 20, 20), 0, 3, c);
      nk_stroke_circle(&canvas, nk_rect(5, 5, 20, 20), 3, c);
      nk_stroke_arc(&canvas, 15, 15, 10, 0, 1, 3, c);
      nk_stroke_triangle(&canvas, 0, 0, 20, 0, 10, 20, 3, c);
      nk_stroke_polygon(&canvas, square, 3, 3, c);
      nk_stroke_polyline(&canvas, square, 3, 3, c);
      nk_draw_image(&canvas, nk_rect(0, 0, 5, 5), &image, c);  // a DC per image
    }
    gdi_render(nk_rgb(0, 0, 0));
  }
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
  HPEN probe = CreatePen(PS_SOLID, 3, 0);
  EXPECT_NE(probe, nullptr) << "GDI handles exhausted: a pen leaks per command";
  DeleteObject(probe);
  gdi_image_free(&image);
}

// ---- Images -----------------------------------------------------------------------------------

TEST(Images, CreateWritesRowsBottomUpWithPaddedStride) {
  // width 1, height 2: two 3-byte rows, stride 4, top input row last in the DIB.
  const unsigned char pixels[6] = {1, 2, 3, 4, 5, 6};
  nk_image image;
  memset(&image, 0, sizeof(image));
  gdi_image_create(&image, pixels, 1, 2);
  ASSERT_NE(image.handle.ptr, nullptr);
  EXPECT_EQ(image.w, 1);
  EXPECT_EQ(image.h, 2);
  EXPECT_EQ(image.region[2], 1);
  EXPECT_EQ(image.region[3], 2);
  DIBSECTION dib;
  ASSERT_EQ(GetObjectW((HBITMAP)image.handle.ptr, sizeof(dib), &dib), (int)sizeof(dib));
  EXPECT_EQ(dib.dsBm.bmWidthBytes, 4);
  EXPECT_EQ(dib.dsBm.bmBitsPixel, 24);
  const unsigned char expected[8] = {4, 5, 6, 0, 1, 2, 3, 0};
  EXPECT_EQ(memcmp(dib.dsBm.bmBits, expected, sizeof(expected)), 0);

  HBITMAP bitmap = (HBITMAP)image.handle.ptr;
  gdi_image_free(&image);
  EXPECT_EQ(GetObjectType(bitmap), 0u);
  EXPECT_EQ(image.handle.ptr, nullptr);
  EXPECT_EQ(image.w, 0);

  const struct {
    const unsigned char* pixels;
    int width, height;
  } refused[] = {{nullptr, 1, 1}, {pixels, 0, 1}, {pixels, 1, -1}};
  for (const auto& r : refused) {
    nk_image untouched;
    memset(&untouched, 0x5A, sizeof(untouched));
    gdi_image_create(&untouched, r.pixels, r.width, r.height);
    EXPECT_EQ(untouched.w, 0x5A5A) << r.width << "x" << r.height;
  }
}

TEST(Images, ImageIsScaledWholeToItsRectangle) {
  ASSERT_TRUE(render_fixture());
  reset_back_buffer(BLACK);
  // 4 x 4: red and green on top, blue and white below; bytes are blue, green, red.
  const unsigned char quadrant[2][2][3] = {{{0, 0, 255}, {0, 255, 0}},
                                           {{255, 0, 0}, {255, 255, 255}}};  // [bottom][right]
  unsigned char pixels[4 * 4 * 3];
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) memcpy(pixels + (y * 4 + x) * 3, quadrant[y >= 2][x >= 2], 3);
  }
  nk_image image;
  memset(&image, 0, sizeof(image));
  gdi_image_create(&image, pixels, 4, 4);
  image.region[2] = 1;  // the region makes no difference
  image.region[3] = 1;
  nk_command_buffer canvas = frame_canvas();
  nk_draw_image(&canvas, nk_rect(100, 100, 40, 40), &image, nk_rgb(255, 255, 255));
  gdi_render(nk_rgb(0, 0, 0));
  EXPECT_EQ(pixel(105, 105), RGB(255, 0, 0));
  EXPECT_EQ(pixel(135, 105), RGB(0, 255, 0));
  EXPECT_EQ(pixel(105, 135), RGB(0, 0, 255));
  EXPECT_EQ(pixel(135, 135), RGB(255, 255, 255));
  EXPECT_EQ(pixel(139, 139), RGB(255, 255, 255));
  EXPECT_EQ(pixel(140, 140), BLACK);
  gdi_image_free(&image);
}

}  // namespace
