// The QR panel's geometry, checked on the pixels its squares cover against qrcodegen's symbol.
#include <stdint.h>

#include <string>
#include <vector>

#include "qrcodegen.h"
#include "tests/unit/ui/screen_fixture.h"
#include "ui/qr_panel.h"

namespace {

const int ROW_X = 4, ROW_Y = 4, ROW_W = 312;  // the window's first row: inside its 4-pixel padding

struct Symbol {
  int side;
  std::vector<bool> dark;
};

Symbol encode(const std::string& text) {
  uint8_t temporary[qrcodegen_BUFFER_LEN_MAX];
  uint8_t qr[qrcodegen_BUFFER_LEN_MAX];
  Symbol s{0, {}};
  if (!qrcodegen_encodeText(text.c_str(), temporary, qr, qrcodegen_Ecc_LOW, qrcodegen_VERSION_MIN,
                            qrcodegen_VERSION_MAX, qrcodegen_Mask_AUTO, true))
    return s;
  s.side = qrcodegen_getSize(qr);
  for (int y = 0; y < s.side; y++)
    for (int x = 0; x < s.side; x++) s.dark.push_back(qrcodegen_getModule(qr, x, y));
  return s;
}

class QrPanelTest : public ScreenTest {
 protected:
  // A frame holding only the panel and, below it, a label "next".
  void panel_frame(const std::string& text) {
    ToolkitTest::frame([&] {
      draw_qr_panel(&ctx, &qr, text.c_str(), 1);
      nk_layout_row_dynamic(&ctx, 20, 1);
      nk_label(&ctx, "next", NK_TEXT_LEFT);
    });
  }
  // The window's pixels that black squares cover, each square filling [x, x + w) x [y, y + h).
  std::vector<bool> black_pixels() {
    std::vector<bool> black(WINDOW_WIDTH * WINDOW_HEIGHT, false);
    for (const Box& b : filled(nk_rgb(0, 0, 0)))
      for (int y = (int)b.y; y < b.y + b.h && y < WINDOW_HEIGHT; y++)
        for (int x = (int)b.x; x < b.x + b.w && x < WINDOW_WIDTH; x++) black[y * WINDOW_WIDTH + x] = true;
    return black;
  }
  // The box around every black pixel, or all zero.
  Box black_extent() {
    std::vector<bool> black = black_pixels();
    int x0 = WINDOW_WIDTH, y0 = WINDOW_HEIGHT, x1 = -1, y1 = -1;
    for (int y = 0; y < WINDOW_HEIGHT; y++)
      for (int x = 0; x < WINDOW_WIDTH; x++)
        if (black[y * WINDOW_WIDTH + x]) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    return x1 < 0 ? Box{0, 0, 0, 0} : Box{(float)x0, (float)y0, (float)(x1 - x0 + 1), (float)(y1 - y0 + 1)};
  }
  float next_row_y() {
    for (const DrawnText& t : texts())
      if (t.text == "next") return t.rect.y;
    return -1;
  }
};

}  // namespace

TEST_F(QrPanelTest, AnAddressGivesTwentyFiveModulesOfEightPixelsCentredInTheRow) {
  for (const char* address : {"http://1.2.3.4:9877", "http://192.168.1.23:9877", "http://255.255.255.255:9976"}) {
    SCOPED_TRACE(address);
    const Symbol symbol = encode(address);
    ASSERT_EQ(symbol.side, 25);
    panel_frame(address);
    EXPECT_EQ(filled(nk_rgb(255, 255, 255)), (std::vector<Box>{{ROW_X, ROW_Y, ROW_W, 230}}));
    // 200 pixels square: 15 of white above and below, the same on the left and on the right.
    const int left = ROW_X + (ROW_W - 200) / 2, top = ROW_Y + 15;
    EXPECT_EQ(black_extent(), (Box{left, top, 200, 200}));
    const std::vector<bool> black = black_pixels();
    int wrong = 0;
    for (int my = 0; my < 25; my++)
      for (int mx = 0; mx < 25; mx++)
        for (int py = 0; py < 8; py++)
          for (int px = 0; px < 8; px++)
            wrong += black[(top + my * 8 + py) * WINDOW_WIDTH + left + mx * 8 + px] != symbol.dark[my * 25 + mx];
    EXPECT_EQ(wrong, 0) << "pixels that differ from their module";
    EXPECT_EQ(next_row_y(), ROW_Y + 234 + 3);  // the next row starts below the 230-pixel row
  }
}

TEST_F(QrPanelTest, ShortTextsGiveTwentyOneModulesAtFractionalPositions) {
  for (const char* text : {"http://:9877", ""}) {
    SCOPED_TRACE(text);
    const Symbol symbol = encode(text);
    ASSERT_EQ(symbol.side, 21);
    panel_frame(text);
    const float module = 200.0f / 21;
    const int left = ROW_X + (ROW_W - 200) / 2, top = ROW_Y + 15;
    const Box extent = black_extent();
    EXPECT_EQ(extent.x, left);
    EXPECT_EQ(extent.y, top);
    EXPECT_NEAR(extent.w, 200, 1);
    EXPECT_NEAR(extent.h, 200, 1);
    const std::vector<bool> black = black_pixels();
    int wrong = 0;
    for (int my = 0; my < 21; my++)
      for (int mx = 0; mx < 21; mx++) {
        const int cx = left + (int)((mx + 0.5f) * module), cy = top + (int)((my + 0.5f) * module);
        wrong += black[cy * WINDOW_WIDTH + cx] != symbol.dark[my * 21 + mx];
      }
    EXPECT_EQ(wrong, 0) << "module centres that differ from the symbol";
  }
}

TEST_F(QrPanelTest, DarkNeighboursMeetWithoutALightSeamAtFractionalModuleSizes) {
  // No address, and a receiving address with its key: 21 and 29 modules, neither a whole number
  // of pixels in 200.
  for (const char* text : {"http://:9877", "http://192.168.1.23:9877/r/k2k3k4k5k6"}) {
    SCOPED_TRACE(text);
    const Symbol symbol = encode(text);
    const int n = symbol.side;
    ASSERT_NE(200 % n, 0);
    panel_frame(text);
    const float module = 200.0f / (float)n;
    const int left = ROW_X + (ROW_W - 200) / 2, top = ROW_Y + 15;
    const std::vector<bool> black = black_pixels();
    auto dark = [&](int mx, int my) { return symbol.dark[my * n + mx]; };
    auto centre = [&](int m) { return (int)((m + 0.5f) * module); };
    int seams = 0;
    for (int my = 0; my < n; my++)
      for (int mx = 0; mx + 1 < n; mx++) {
        if (dark(mx, my) && dark(mx + 1, my))  // across, on the row's centre line
          for (int x = centre(mx); x <= centre(mx + 1); x++)
            seams += !black[(top + centre(my)) * WINDOW_WIDTH + left + x];
        if (dark(my, mx) && dark(my, mx + 1))  // down, on the column's centre line
          for (int y = centre(mx); y <= centre(mx + 1); y++)
            seams += !black[(top + y) * WINDOW_WIDTH + left + centre(my)];
      }
    EXPECT_EQ(seams, 0) << "light pixels between dark neighbours";
  }
}

TEST_F(QrPanelTest, TheSymbolFollowsItsTextWhetherOrNotTheTextIsKept) {
  // Past what the symbol keeps, and back: each frame shows the symbol of its own text.
  const std::string long_text = "http://" + std::string(QR_TEXT_SIZE, 'a') + ":9877";
  for (const std::string& text : {std::string("http://1.2.3.4:9877"), long_text, long_text,
                                  std::string("http://1.2.3.4:9877"), std::string("http://1.2.3.5:9877")}) {
    SCOPED_TRACE(text.size());
    const Symbol symbol = encode(text);
    panel_frame(text);
    const float module = 200.0f / (float)symbol.side;
    const int left = ROW_X + (ROW_W - 200) / 2, top = ROW_Y + 15;
    const std::vector<bool> black = black_pixels();
    int wrong = 0;
    for (int my = 0; my < symbol.side; my++)
      for (int mx = 0; mx < symbol.side; mx++) {
        const int cx = left + (int)((mx + 0.5f) * module), cy = top + (int)((my + 0.5f) * module);
        wrong += black[cy * WINDOW_WIDTH + cx] != symbol.dark[my * symbol.side + mx];
      }
    EXPECT_EQ(wrong, 0) << "module centres that differ from the symbol";
  }
}

TEST_F(QrPanelTest, TextThatCannotBeEncodedOpensNoRow) {
  const std::string too_long(3000, 'x');  // more bytes than a version 40 symbol holds
  ASSERT_EQ(encode(too_long).side, 0);
  panel_frame(too_long);
  EXPECT_TRUE(filled(nk_rgb(255, 255, 255)).empty());
  EXPECT_TRUE(filled(nk_rgb(0, 0, 0)).empty());
  EXPECT_EQ(next_row_y(), ROW_Y + 3);  // "next" takes the panel's place
}
