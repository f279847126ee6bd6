// Per-frame input and the button's click rule: the click comes in the frame the
// left button goes down over the button.
#include <string>

#include "tests/unit/toolkit/toolkit_fixture.h"

namespace {

// The only button of the frame, a 45 high row at the top of the window: (4,4)-(316,49).
constexpr int INSIDE_X = 100, INSIDE_Y = 20;
// Shares its x with the inside point; y 200 lies below the button's bottom edge at 49, so only the
// height makes it a miss.
constexpr int OUTSIDE_X = 100, OUTSIDE_Y = 200;

using Input = std::function<void(nk_context*)>;

}  // namespace

class InputTest : public ToolkitTest {
 protected:
  // Runs one frame per input and returns what the button reported in each.
  std::vector<int> clicks(const std::vector<Input>& frames) {
    std::vector<int> out;
    for (const Input& input : frames) {
      // Starts false for each input, so a click from one frame cannot show up in the next frame's
      // entry.
      nk_bool clicked = nk_false;
      frame(input, [&] {
        nk_layout_row_dynamic(&ctx, 45, 1);
        clicked = nk_button_label(&ctx, "GO");
      });
      out.push_back(clicked ? 1 : 0);
    }
    return out;
  }
};

TEST_F(InputTest, ButtonClicksInTheFrameTheLeftButtonGoesDownOverIt) {
  Input nothing = [](nk_context*) {};
  Input down_inside = [](nk_context* c) { press(c, INSIDE_X, INSIDE_Y); };
  Input up_inside = [](nk_context* c) { release(c, INSIDE_X, INSIDE_Y); };
  Input down_outside = [](nk_context* c) { press(c, OUTSIDE_X, OUTSIDE_Y); };
  Input move_inside = [](nk_context* c) { nk_input_motion(c, INSIDE_X, INSIDE_Y); };
  // The pointer is moved over the button first, so the 0 expected for this frame comes from which
  // button went down and not from where.
  Input right_inside = [](nk_context* c) {
    nk_input_motion(c, INSIDE_X, INSIDE_Y);
    nk_input_button(c, NK_BUTTON_RIGHT, INSIDE_X, INSIDE_Y, 1);
  };
  struct Case {
    const char* name;
    std::vector<Input> frames;
    std::vector<int> expected;
  };
  // Each number is one frame's report. In the second click case the release in between lets the
  // left button go down anew, hence 1, 0, 1; dragging in with the button already held brings no
  // new press, hence 0.
  const Case cases[] = {
      {"press, hold, release", {down_inside, nothing, up_inside}, {1, 0, 0}},
      {"press elsewhere, drag in, release", {down_outside, move_inside, up_inside}, {0, 0, 0}},
      {"hover only", {move_inside, nothing}, {0, 0}},
      {"right button", {right_inside}, {0}},
      {"second click", {down_inside, up_inside, down_inside}, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    // A case can end with a button still down, as the right button and second click cases do, so
    // each starts from a new context. The old one is freed first, because initialising over it
    // would leak its memory.
    nk_free(&ctx);
    ASSERT_TRUE(nk_init_default(&ctx, &font));
    EXPECT_EQ(clicks(c.frames), c.expected) << c.name;
  }
}

TEST_F(InputTest, DoubleClickArrivesAsTheDoubleButtonNotAsASecondLeftPress) {
  // The calls a window system's double click becomes: left down; double up and
  // left up; double down; double up and left up.
  std::vector<Input> frames = {
      [](nk_context* c) { press(c, INSIDE_X, INSIDE_Y); },
      [](nk_context* c) {
        nk_input_button(c, NK_BUTTON_DOUBLE, INSIDE_X, INSIDE_Y, 0);
        nk_input_button(c, NK_BUTTON_LEFT, INSIDE_X, INSIDE_Y, 0);
      },
      [](nk_context* c) { nk_input_button(c, NK_BUTTON_DOUBLE, INSIDE_X, INSIDE_Y, 1); },
  };
  EXPECT_EQ(clicks(frames), (std::vector<int>{1, 0, 0}));
  // The third frame's transitions can still be read here, since they last until the next
  // nk_input_begin.
  const nk_input* in = &ctx.input;
  EXPECT_TRUE(nk_input_is_mouse_pressed(in, NK_BUTTON_DOUBLE));
  EXPECT_FALSE(nk_input_is_mouse_pressed(in, NK_BUTTON_LEFT));
  EXPECT_EQ(in->mouse.buttons[NK_BUTTON_DOUBLE].clicked_pos.x, INSIDE_X);
}

TEST_F(InputTest, FrameStartResetsTransitionsScrollAndText) {
  nk_input_begin(&ctx);
  // Enter is up again when the frame ends, so the press can only be known from the transitions
  // recorded during it.
  nk_input_key(&ctx, NK_KEY_ENTER, 1);
  nk_input_key(&ctx, NK_KEY_ENTER, 0);
  nk_input_scroll(&ctx, nk_vec2(0, 1));
  // Scrolls within a frame add up: 1 + 0.25 gives the 1.25 expected below.
  nk_input_scroll(&ctx, nk_vec2(0, 0.25f));
  nk_input_unicode(&ctx, 'a');
  nk_input_motion(&ctx, 10, 20);
  nk_input_end(&ctx);
  EXPECT_TRUE(nk_input_is_key_pressed(&ctx.input, NK_KEY_ENTER)) << "down and up in one frame";
  EXPECT_FLOAT_EQ(ctx.input.mouse.scroll_delta.y, 1.25f);
  EXPECT_EQ(ctx.input.mouse.delta.x, 10);

  nk_input_begin(&ctx);
  // The pointer was left at x 10, so moving to 13 gives a delta of 3.
  nk_input_motion(&ctx, 13, 20);
  nk_input_end(&ctx);
  EXPECT_FALSE(nk_input_is_key_pressed(&ctx.input, NK_KEY_ENTER));
  EXPECT_EQ(ctx.input.mouse.scroll_delta.y, 0);
  EXPECT_EQ(ctx.input.keyboard.text_len, 0);
  EXPECT_EQ(ctx.input.mouse.delta.x, 3) << "motion is measured from the last frame's position";
}

TEST_F(InputTest, TypedCharactersBecomeUtf8UpToTheFrameBuffer) {
  struct Case {
    std::vector<nk_rune> runes;
    std::string expected;
  };
  // The first case takes 1, 2, 3 and 4 bytes for its four characters. 0x110000 is one past the
  // last Unicode code point, and the twenty z's overfill the buffer, so the surplus is dropped.
  const Case cases[] = {
      {{'A', 0xD1, 0x20AC, 0x1F600}, "A\xC3\x91\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {{0xD83D, 0xDE00, 'x'}, "x"},  // lone surrogate halves are not characters
      {{0x110000}, ""},
      {std::vector<nk_rune>(20, 'z'), std::string(NK_INPUT_MAX, 'z')},
  };
  for (const Case& c : cases) {
    nk_input_begin(&ctx);
    for (nk_rune r : c.runes) nk_input_unicode(&ctx, r);
    nk_input_end(&ctx);
    // text_len counts bytes, not characters, and bounds the copy, so no terminator is needed.
    EXPECT_EQ(std::string(ctx.input.keyboard.text, (size_t)ctx.input.keyboard.text_len), c.expected);
  }
}
