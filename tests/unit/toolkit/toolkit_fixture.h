// Test support for whatever is drawn through the toolkit, shared by the toolkit's own tests and
// the screens' (tests/unit/ui/screen_fixture.h builds on it): a context with a fixed-pitch fake
// font, one call per frame, and readers over the frame's command list.
#ifndef FERRY_TESTS_TOOLKIT_FIXTURE_H
#define FERRY_TESTS_TOOLKIT_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/unit/toolkit/synthetic_input.h"
#include "toolkit/nk.h"
#include "ui/window_style.h"

constexpr float GLYPH_PX = 7.0f;               // every byte is this wide (at FONT_PX high)
constexpr float FONT_PX = WINDOW_FONT_HEIGHT;  // as high as the window's font

// A rectangle as the toolkit lays it out (fractions kept) or as a command records it.
struct Box {
  float x, y, w, h;
  bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Box& b);
Box box_of(struct nk_rect r);

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a frame: drops the last frame's commands and feeds this frame's input.
  void begin_input(const std::function<void(nk_context*)>& input);
  // One frame: begin_input, then `body` inside a window of the program's size; its commands stay readable
  // until the next frame.
  void frame(const std::function<void(nk_context*)>& input, const std::function<void()>& body);
  void frame(const std::function<void()>& body) { frame(nullptr, body); }

  std::vector<const nk_command*> commands();
  std::vector<const nk_command*> of_type(enum nk_command_type type);
  // Filled rectangles of one colour, as boxes, in drawing order.
  std::vector<Box> filled(struct nk_color color);
  std::vector<Box> scissors();

  nk_context ctx{};
  nk_user_font font{};
};

#endif
