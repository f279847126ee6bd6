/*
 * Sets up a toolkit context on the fake font, runs frames in it and turns what they drew into
 * values a test can compare. A frame clears the last one's commands, feeds the input between
 * nk_input_begin and nk_input_end, and only then builds the window, so the body sees that input.
 * The readers all start from commands(), which walks the context's own list: the pointers it
 * returns hold only until the next frame or TearDown, while boxes are copies and can be kept.
 */
#include "tests/unit/toolkit/toolkit_fixture.h"

#include <ostream>

namespace {
// Glyphs grow with the font: a window drawn at a larger scale has a taller font.
float fake_width(nk_handle, float height, const char*, int len) { return (float)len * GLYPH_PX * height / FONT_PX; }
}  // namespace

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "{" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << "}";
}

Box box_of(struct nk_rect r) { return Box{r.x, r.y, r.w, r.h}; }

void ToolkitTest::SetUp() {
  font.userdata = nk_handle_ptr(nullptr);
  font.height = FONT_PX;
  font.width = fake_width;
  ASSERT_TRUE(nk_init_default(&ctx, &font));
}

void ToolkitTest::TearDown() { nk_free(&ctx); }

void ToolkitTest::begin_input(const std::function<void(nk_context*)>& input) {
  nk_clear(&ctx);
  nk_input_begin(&ctx);
  if (input) input(&ctx);
  nk_input_end(&ctx);
}

void ToolkitTest::frame(const std::function<void(nk_context*)>& input, const std::function<void()>& body) {
  begin_input(input);
  if (nk_begin(&ctx, "FerryLink", nk_rect(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT), NK_WINDOW_NO_SCROLLBAR)) body();
  // Called even when nk_begin returned false, as the toolkit wants every begin paired with an end.
  nk_end(&ctx);
}

std::vector<const nk_command*> ToolkitTest::commands() {
  std::vector<const nk_command*> out;
  for (const nk_command* c = nk__begin(&ctx); c; c = nk__next(&ctx, c)) out.push_back(c);
  return out;
}

std::vector<const nk_command*> ToolkitTest::of_type(enum nk_command_type type) {
  std::vector<const nk_command*> out;
  for (const nk_command* c : commands())
    if (c->type == type) out.push_back(c);
  return out;
}

std::vector<Box> ToolkitTest::filled(struct nk_color color) {
  std::vector<Box> out;
  for (const nk_command* c : of_type(NK_COMMAND_RECT_FILLED)) {
    auto* r = (const nk_command_rect_filled*)c;
    // Alpha is left out of the comparison.
    if (r->color.r == color.r && r->color.g == color.g && r->color.b == color.b)
      out.push_back(Box{(float)r->x, (float)r->y, (float)r->w, (float)r->h});
  }
  return out;
}

std::vector<Box> ToolkitTest::scissors() {
  std::vector<Box> out;
  for (const nk_command* c : of_type(NK_COMMAND_SCISSOR)) {
    auto* s = (const nk_command_scissor*)c;
    out.push_back(Box{(float)s->x, (float)s->y, (float)s->w, (float)s->h});
  }
  return out;
}
