// The back buffer and the frame: clearing, the scissor carried into the next frame, resizing,
// presenting, and the walk over commands the backend does not draw.
#include <gtest/gtest.h>

#include "tests/win/render_fixture.h"

namespace {

// Signed copies, so that they mix with int coordinates without unsigned arithmetic.
const int W = (int)BUFFER_WIDTH;
const int H = (int)BUFFER_HEIGHT;

// The second colour has alpha 0 and must still cover everything, as GDI colours carry no alpha.
// The buffer is first painted in a third colour, so a pixel the clear missed would show.
TEST(Frame, EmptyFrameIsTheClearColourEverywhereWhateverItsAlpha) {
  ASSERT_TRUE(render_fixture());
  const nk_color clears[] = {WINDOW_BACKGROUND, nk_rgba(255, 0, 0, 0)};
  for (nk_color clear : clears) {
    reset_back_buffer(RGB(1, 2, 3));
    gdi_render(clear);
    EXPECT_EQ(count_pixels(0, 0, W, H, rgb(clear)), W * H) << "clear " << (int)clear.r;
  }
}

TEST(Frame, PresentCopiesTheWholeBackBuffer) {
  ASSERT_TRUE(render_fixture());
  reset_back_buffer(RGB(0, 0, 0));
  nk_command_buffer canvas = frame_canvas();
  // Covers x 300 to 319 and y 430 to 449. It has to include the buffer's last pixel, which is read
  // below, so it must move if the window's size changes.
  nk_fill_rect(&canvas, nk_rect(300, 430, 20, 20), 0, nk_rgb(0, 200, 0));
  gdi_render(nk_rgb(200, 0, 0));

  HDC target = CreateCompatibleDC(gdi_backend.window_dc);
  // Made from the window's DC, because a new memory DC holds a one-bit bitmap and would give a
  // monochrome copy. The extra 10 pixels are a margin that must stay blue.
  HBITMAP bitmap = CreateCompatibleBitmap(gdi_backend.window_dc, W + 10, H + 10);
  HGDIOBJ old = SelectObject(target, bitmap);
  RECT all = {0, 0, W + 10, H + 10};
  SetBkColor(target, RGB(0, 0, 255));
  ExtTextOutW(target, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
  gdi_present(target);
  EXPECT_EQ(GetPixel(target, 0, 0), RGB(200, 0, 0));
  EXPECT_EQ(GetPixel(target, W - 1, H - 1), RGB(0, 200, 0));
  EXPECT_EQ(GetPixel(target, W, H), RGB(0, 0, 255));  // nothing past the buffer's size
  // A bitmap cannot be deleted while a DC holds it, so the old one goes back first.
  SelectObject(target, old);
  DeleteObject(bitmap);
  DeleteDC(target);
}

TEST(Frame, ScissorLeftByTheLastCommandLimitsTheNextClear) {
  ASSERT_TRUE(render_fixture());
  reset_back_buffer(RGB(0, 0, 0));
  nk_command_buffer canvas = frame_canvas();
  nk_push_scissor(&canvas, nk_rect(10, 10, 20, 20));
  // This clear comes before the scissor command, so it still fills the whole buffer.
  gdi_render(nk_rgb(0, 0, 200));
  gdi_render(nk_rgb(0, 200, 0));  // no commands: only the clear, still clipped
  // A scissor of 20 at 10 lets pixels 10 to 30 through, both ends included: 21 on each side, 441
  // in all.
  EXPECT_EQ(count_pixels(0, 0, W, H, RGB(0, 200, 0)), 21 * 21);
  EXPECT_EQ(pixel(10, 10), RGB(0, 200, 0));
  EXPECT_EQ(pixel(30, 30), RGB(0, 200, 0));
  EXPECT_EQ(pixel(31, 31), RGB(0, 0, 200));
  EXPECT_EQ(pixel(9, 9), RGB(0, 0, 200));
  EXPECT_EQ(pixel(W - 1, H - 1), RGB(0, 0, 200));
  // Removes the clip region, which would otherwise limit the drawing of later tests.
  reset_back_buffer(RGB(0, 0, 0));
}

// Fills the callback slot only; with an empty body, calling it would change no pixel.
void no_draw(void*, short, short, unsigned short, unsigned short, nk_handle) {}

TEST(Frame, CustomCommandDrawsNothingAndDoesNotEndTheWalk) {
  ASSERT_TRUE(render_fixture());
  reset_back_buffer(RGB(0, 0, 0));
  nk_command_buffer canvas = frame_canvas();
  nk_push_custom(&canvas, nk_rect(0, 0, 50, 50), no_draw, nk_handle_ptr(nullptr));
  // Pushed after the custom command, so it appears only if the walk went on past it.
  nk_fill_rect(&canvas, nk_rect(20, 20, 10, 10), 0, nk_rgb(0, 0, 250));
  gdi_render(nk_rgb(9, 9, 9));
  EXPECT_EQ(pixel(25, 25), RGB(0, 0, 250));
  EXPECT_EQ(pixel(5, 5), RGB(9, 9, 9));
}

TEST(Frame, RenderEmptiesTheCommandList) {
  ASSERT_TRUE(render_fixture());
  nk_command_buffer canvas = frame_canvas();
  nk_fill_rect(&canvas, nk_rect(0, 0, 10, 10), 0, nk_rgb(250, 0, 0));
  // Shows that there is a command to begin with; otherwise the null after rendering would prove
  // nothing.
  ASSERT_NE(nk__begin(&gdi_backend.ctx), nullptr);
  gdi_render(nk_rgb(0, 0, 0));
  EXPECT_EQ(nk__begin(&gdi_backend.ctx), nullptr);
  // Had the red rectangle stayed in the list, this second frame would draw it again at (5, 5).
  gdi_render(nk_rgb(0, 0, 0));
  EXPECT_EQ(pixel(5, 5), RGB(0, 0, 0));
}

// Zeroed first, so a handle that is no longer valid gives a size of 0 x 0.
BITMAP bitmap_info(HBITMAP bitmap) {
  BITMAP info;
  ZeroMemory(&info, sizeof(info));
  GetObjectW(bitmap, sizeof(info), &info);
  return info;
}

TEST(Frame, ResizeReplacesTheBitmapOnlyForANewSize) {
  ASSERT_TRUE(render_fixture());
  HBITMAP first = gdi_backend.bitmap;
  gdi_resize(BUFFER_WIDTH, BUFFER_HEIGHT);
  EXPECT_EQ(gdi_backend.bitmap, first);

  gdi_resize(100, 60);
  HBITMAP second = gdi_backend.bitmap;
  EXPECT_NE(second, first);
  // GetObjectType gives 0 for a handle that no longer names an object.
  EXPECT_EQ(GetObjectType(first), 0u) << "the old back buffer is deleted";
  EXPECT_EQ(GetCurrentObject(gdi_backend.memory_dc, OBJ_BITMAP), second);
  EXPECT_EQ(bitmap_info(second).bmWidth, 100);
  EXPECT_EQ(bitmap_info(second).bmHeight, 60);
  EXPECT_EQ(gdi_backend.width, 100u);
  EXPECT_EQ(gdi_backend.height, 60u);

  // A minimised window reports 0 x 0; the buffer comes back whole afterwards.
  gdi_resize(0, 0);
  EXPECT_EQ(GetObjectType(second), 0u);
  gdi_resize(BUFFER_WIDTH, BUFFER_HEIGHT);
  EXPECT_EQ(bitmap_info(gdi_backend.bitmap).bmWidth, W);
  EXPECT_EQ(bitmap_info(gdi_backend.bitmap).bmHeight, H);
  // A new bitmap has no defined content, and this also restores the drawing state before the
  // full-size check.
  reset_back_buffer(RGB(0, 0, 0));
  gdi_render(nk_rgb(40, 50, 60));
  EXPECT_EQ(count_pixels(0, 0, W, H, RGB(40, 50, 60)), W * H);
}

}  // namespace
