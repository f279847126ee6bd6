// Window messages into toolkit input: tables of messages and the toolkit state they leave.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "tests/win/render_fixture.h"

namespace {

// Key lParam values: repeat count 1; bit 30 the previous state, bit 31 the transition (up).
const LPARAM KEY_DOWN = 0x00000001;
// Bit 30 alone: the key was already down and still is. The auto-repeat case expects such a message
// to be counted like a first press.
const LPARAM KEY_REPEAT = 0x40000001;
// Both bits, since a key that goes up was down before.
const LPARAM KEY_UP = (LPARAM)0xC0000001u;

// Each coordinate is cut to 16 bits, so a negative one travels as its two's complement: at(-5,
// 300) packs 0xFFFB in the low word and 0x012C in the high one.
LPARAM at(int x, int y) { return MAKELPARAM((WORD)(short)x, (WORD)(short)y); }
// X button messages carry the button's number in the high word of wParam; the low word, the
// held-key flags, stays 0.
WPARAM x_button(WORD which) { return MAKEWPARAM(0, which); }
// The delta sits in the high word and is signed: -120 goes in as 0xFF88.
WPARAM wheel(short delta) { return MAKEWPARAM(0, (WORD)delta); }

// Replaces the calling thread's whole key table, so every key other than Ctrl reads as up. The
// high bit, 0x80, is what marks a key as held.
void set_ctrl(bool held) {
  BYTE keys[256];
  memset(keys, 0, sizeof(keys));
  if (held) keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
}

// The same input record that gdi_handle_event fills, reached through the global backend.
nk_input& input() { return gdi_backend.ctx.input; }

// Each case starts from no buttons or keys down, no capture and Ctrl up, within one frame.
void fresh_frame() {
  // nk_input_begin zeroes the per-frame counts and the text but keeps what is held down, so the
  // record is wiped first. Without this a case that ends on a press would leak into the next one.
  memset(&gdi_backend.ctx.input, 0, sizeof(gdi_backend.ctx.input));
  nk_input_begin(&gdi_backend.ctx);
  ReleaseCapture();
  set_ctrl(false);
}

// One message and the value gdi_handle_event has to return for it: 1 when it took the message, 0
// when it leaves it to the window.
struct Step {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool ctrl;  // Ctrl held while the message is handled
  int result;
};
// `clicked` counts the reports within the frame, not the changes of state. After down, up and
// double-click NK_BUTTON_DOUBLE stands at 2: the left release reports it up (1), the double-click
// reports it down (2).
struct ButtonState {
  nk_buttons button;
  nk_bool down;
  unsigned clicked;
};
// Counted the same way as buttons: a press and one auto-repeat leave down at 1 and clicked at 2.
struct KeyState {
  nk_keys key;
  nk_bool down;
  unsigned clicked;
};
// CAPTURE_ANY leaves the mouse capture unchecked, for cases made of keys alone.
enum CaptureState { CAPTURE_ANY, CAPTURE_HELD, CAPTURE_FREE };

// Buttons and keys not listed must not have been reported at all.
struct InputCase {
  // Only the pointer is kept, so the string behind it must outlive the case.
  const char* name;
  // All steps fall within one frame, which is why the counts below add up over them.
  std::vector<Step> steps;
  std::vector<ButtonState> buttons;
  std::vector<KeyState> keys;
  CaptureState capture;
};

// A wrong result is recorded and the remaining steps still run, so check_state sees the state
// after the full sequence.
void run_steps(const RenderFixture* f, const InputCase& c) {
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    // The messages go straight to the handler and not through a queue, so nothing else updates the
    // key table. Even the step that presses VK_CONTROL itself has to set it here.
    set_ctrl(s.ctrl);
    EXPECT_EQ(gdi_handle_event(f->window, s.message, s.wparam, s.lparam), s.result) << c.name << ", step " << i;
  }
}

// Goes over every button and key the toolkit has, not only the listed ones, so a stray report
// fails the case too.
void check_state(const RenderFixture* f, const InputCase& c) {
  for (int b = 0; b < NK_BUTTON_MAX; ++b) {
    // Up and never reported, unless the case lists the button.
    ButtonState expected = {(nk_buttons)b, 0, 0};
    for (const ButtonState& s : c.buttons) {
      if (s.button == b) expected = s;
    }
    EXPECT_EQ(input().mouse.buttons[b].down, expected.down) << c.name << ", button " << b;
    EXPECT_EQ(input().mouse.buttons[b].clicked, expected.clicked) << c.name << ", button " << b;
  }
  for (int k = 0; k < NK_KEY_MAX; ++k) {
    KeyState expected = {(nk_keys)k, 0, 0};
    for (const KeyState& s : c.keys) {
      if (s.key == k) expected = s;
    }
    EXPECT_EQ(input().keyboard.keys[k].down, expected.down) << c.name << ", key " << k;
    EXPECT_EQ(input().keyboard.keys[k].clicked, expected.clicked) << c.name << ", key " << k;
  }
  if (c.capture == CAPTURE_HELD) {
    EXPECT_EQ(GetCapture(), f->window) << c.name;
  } else if (c.capture == CAPTURE_FREE) {
    EXPECT_EQ(GetCapture(), nullptr) << c.name;
  }
}

// Two rules are easy to miss here. Capture is not counted per button: with left and right both
// down, releasing right alone frees it while left stays down. And Ctrl is looked up again at the
// release: when Ctrl goes up before V, the release returns 0 and NK_KEY_PASTE stays down with a
// count of 1.
const InputCase CASES[] = {
    // Mouse buttons and capture.
    {"left press", {{WM_LBUTTONDOWN, 0, at(10, 20), false, 1}}, {{NK_BUTTON_LEFT, 1, 1}}, {}, CAPTURE_HELD},
    {"quick pair: down, up, double-click",
     {{WM_LBUTTONDOWN, 0, at(10, 20), false, 1},
      {WM_LBUTTONUP, 0, at(10, 20), false, 1},
      {WM_LBUTTONDBLCLK, 0, at(10, 20), false, 1}},
     {{NK_BUTTON_LEFT, 1, 3}, {NK_BUTTON_DOUBLE, 1, 2}},
     {},
     CAPTURE_HELD},
    {"quick pair: down, up, double-click, up",
     {{WM_LBUTTONDOWN, 0, at(10, 20), false, 1},
      {WM_LBUTTONUP, 0, at(10, 20), false, 1},
      {WM_LBUTTONDBLCLK, 0, at(10, 20), false, 1},
      {WM_LBUTTONUP, 0, at(10, 20), false, 1}},
     {{NK_BUTTON_LEFT, 0, 4}, {NK_BUTTON_DOUBLE, 0, 3}},
     {},
     CAPTURE_FREE},
    {"right released while left held frees the capture",
     {{WM_LBUTTONDOWN, 0, at(1, 1), false, 1},
      {WM_RBUTTONDOWN, 0, at(1, 1), false, 1},
      {WM_RBUTTONUP, 0, at(1, 1), false, 1}},
     {{NK_BUTTON_LEFT, 1, 1}, {NK_BUTTON_RIGHT, 0, 2}},
     {},
     CAPTURE_FREE},
    {"middle press", {{WM_MBUTTONDOWN, 0, at(5, 5), false, 1}}, {{NK_BUTTON_MIDDLE, 1, 1}}, {}, CAPTURE_HELD},
    {"middle click",
     {{WM_MBUTTONDOWN, 0, at(5, 5), false, 1}, {WM_MBUTTONUP, 0, at(5, 5), false, 1}},
     {{NK_BUTTON_MIDDLE, 0, 2}},
     {},
     CAPTURE_FREE},
    {"X1 press", {{WM_XBUTTONDOWN, x_button(XBUTTON1), at(5, 5), false, 1}}, {{NK_BUTTON_X1, 1, 1}}, {}, CAPTURE_HELD},
    {"X2 click",
     {{WM_XBUTTONDOWN, x_button(XBUTTON2), at(5, 5), false, 1}, {WM_XBUTTONUP, x_button(XBUTTON2), at(5, 5), false, 1}},
     {{NK_BUTTON_X2, 0, 2}},
     {},
     CAPTURE_FREE},
    {"unknown X button press still captures",
     {{WM_XBUTTONDOWN, x_button(3), at(5, 5), false, 1}},
     {},
     {},
     CAPTURE_HELD},
    {"unknown X button release still frees",
     {{WM_XBUTTONDOWN, x_button(3), at(5, 5), false, 1}, {WM_XBUTTONUP, x_button(3), at(5, 5), false, 1}},
     {},
     {},
     CAPTURE_FREE},

    // Keys that depend on Ctrl, keys that report two, keys that report nothing.
    {"Ctrl+V down", {{WM_KEYDOWN, 'V', KEY_DOWN, true, 1}}, {}, {{NK_KEY_PASTE, 1, 1}}, CAPTURE_ANY},
    {"Ctrl+V down and up with Ctrl held",
     {{WM_KEYDOWN, 'V', KEY_DOWN, true, 1}, {WM_KEYUP, 'V', KEY_UP, true, 1}},
     {},
     {{NK_KEY_PASTE, 0, 2}},
     CAPTURE_ANY},
    {"Ctrl+V with Ctrl let go before V",
     {{WM_KEYDOWN, 'V', KEY_DOWN, true, 1}, {WM_KEYUP, 'V', KEY_UP, false, 0}},
     {},
     {{NK_KEY_PASTE, 1, 1}},
     CAPTURE_ANY},
    {"V without Ctrl", {{WM_KEYDOWN, 'V', KEY_DOWN, false, 0}, {WM_KEYUP, 'V', KEY_UP, false, 0}}, {}, {}, CAPTURE_ANY},
    {"Home",
     {{WM_KEYDOWN, VK_HOME, KEY_DOWN, false, 1}},
     {},
     {{NK_KEY_TEXT_START, 1, 1}, {NK_KEY_SCROLL_START, 1, 1}},
     CAPTURE_ANY},
    {"Home down and up",
     {{WM_KEYDOWN, VK_HOME, KEY_DOWN, false, 1}, {WM_KEYUP, VK_HOME, KEY_UP, false, 1}},
     {},
     {{NK_KEY_TEXT_START, 0, 2}, {NK_KEY_SCROLL_START, 0, 2}},
     CAPTURE_ANY},
    {"End",
     {{WM_KEYDOWN, VK_END, KEY_DOWN, false, 1}},
     {},
     {{NK_KEY_TEXT_END, 1, 1}, {NK_KEY_SCROLL_END, 1, 1}},
     CAPTURE_ANY},
    {"auto-repeat counts every repeat",
     {{WM_KEYDOWN, VK_DELETE, KEY_DOWN, false, 1}, {WM_KEYDOWN, VK_DELETE, KEY_REPEAT, false, 1}},
     {},
     {{NK_KEY_DEL, 1, 2}},
     CAPTURE_ANY},
    {"arrows up and down, Ctrl and letters without Ctrl",
     {{WM_KEYDOWN, VK_UP, KEY_DOWN, false, 0},
      {WM_KEYDOWN, VK_DOWN, KEY_DOWN, false, 0},
      {WM_KEYDOWN, VK_CONTROL, KEY_DOWN, true, 0},
      {WM_KEYDOWN, 'A', KEY_DOWN, false, 0},
      {WM_KEYDOWN, 'Q', KEY_DOWN, true, 0}},
     {},
     {},
     CAPTURE_ANY},
    // Alt+F4 is the window's own close, handled by the system; Space arrives as its character.
    {"Alt+F4 and Space",
     {{WM_SYSKEYDOWN, VK_MENU, KEY_DOWN, false, 0},
      {WM_SYSKEYDOWN, VK_F4, KEY_DOWN, false, 0},
      {WM_KEYDOWN, VK_SPACE, KEY_DOWN, false, 0}},
     {},
     {},
     CAPTURE_ANY},
};

// All cases share the one backend, so each starts with fresh_frame, then plays its messages, then
// is compared.
TEST(Input, MessageSequencesLeaveTheToolkitState) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  for (const InputCase& c : CASES) {
    fresh_frame();
    run_steps(f, c);
    check_state(f, c);
  }
  // The last case may leave something held in the shared context; the tests that follow must not
  // inherit it.
  fresh_frame();
}

// One virtual key, pressed and released, reports exactly one toolkit key.
struct SingleKey {
  UINT message;  // the down message; its up is the next message number
  WPARAM virtual_key;
  // Held for the press and for the release, as a shortcut's release is recognised only with Ctrl
  // still down.
  bool ctrl;
  nk_keys key;
};
// The arrows appear twice, because Ctrl turns a step of one character into a step of one word.
// Home, End and Insert are absent: the first two report two keys each, and Insert reports only at
// its release.
const SingleKey SINGLE_KEYS[] = {
    {WM_KEYDOWN, VK_SHIFT, false, NK_KEY_SHIFT},
    {WM_KEYDOWN, VK_LSHIFT, false, NK_KEY_SHIFT},
    {WM_KEYDOWN, VK_RSHIFT, false, NK_KEY_SHIFT},
    {WM_KEYDOWN, VK_DELETE, false, NK_KEY_DEL},
    {WM_KEYDOWN, VK_RETURN, false, NK_KEY_ENTER},
    {WM_SYSKEYDOWN, VK_RETURN, false, NK_KEY_ENTER},
    {WM_KEYDOWN, VK_SEPARATOR, false, NK_KEY_ENTER},
    {WM_KEYDOWN, VK_TAB, false, NK_KEY_TAB},
    {WM_KEYDOWN, VK_BACK, false, NK_KEY_BACKSPACE},
    {WM_KEYDOWN, VK_LEFT, true, NK_KEY_TEXT_WORD_LEFT},
    {WM_KEYDOWN, VK_LEFT, false, NK_KEY_LEFT},
    {WM_KEYDOWN, VK_RIGHT, true, NK_KEY_TEXT_WORD_RIGHT},
    {WM_KEYDOWN, VK_RIGHT, false, NK_KEY_RIGHT},
    {WM_KEYDOWN, VK_PRIOR, false, NK_KEY_SCROLL_UP},
    {WM_KEYDOWN, VK_NEXT, false, NK_KEY_SCROLL_DOWN},
    {WM_KEYDOWN, VK_ESCAPE, false, NK_KEY_TEXT_RESET_MODE},
    {WM_KEYDOWN, 'A', true, NK_KEY_TEXT_SELECT_ALL},
    {WM_KEYDOWN, 'B', true, NK_KEY_TEXT_LINE_START},
    {WM_KEYDOWN, 'C', true, NK_KEY_COPY},
    {WM_KEYDOWN, 'E', true, NK_KEY_TEXT_LINE_END},
    {WM_KEYDOWN, 'R', true, NK_KEY_TEXT_REDO},
    {WM_SYSKEYDOWN, 'V', true, NK_KEY_PASTE},
    {WM_KEYDOWN, 'X', true, NK_KEY_CUT},
    {WM_KEYDOWN, 'Z', true, NK_KEY_TEXT_UNDO},
};

// The release is sent in the same frame as the press, so the count goes from 1 after the first
// check to 2 after the second.
TEST(Input, EachTranslatedKeyReportsItsToolkitKeyDownThenUp) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  for (const SingleKey& k : SINGLE_KEYS) {
    // A named string, because the cases built below hold only its c_str().
    const std::string name = "virtual key " + std::to_string(k.virtual_key) + (k.ctrl ? " with Ctrl" : "");
    fresh_frame();
    const Step down = {k.message, k.virtual_key, KEY_DOWN, k.ctrl, 1};
    // WM_KEYUP follows WM_KEYDOWN directly, and WM_SYSKEYUP follows WM_SYSKEYDOWN, so adding 1
    // gives the matching release for both kinds.
    const Step up = {k.message + 1, k.virtual_key, KEY_UP, k.ctrl, 1};
    run_steps(f, {name.c_str(), {down}, {}, {}, CAPTURE_ANY});
    check_state(f, {name.c_str(), {}, {}, {{k.key, 1, 1}}, CAPTURE_ANY});
    run_steps(f, {name.c_str(), {up}, {}, {}, CAPTURE_ANY});
    check_state(f, {name.c_str(), {}, {}, {{k.key, 0, 2}}, CAPTURE_ANY});
  }
  fresh_frame();
}

// The toggle outlives the frame: fresh_frame wipes the toolkit's input but not the choice of the
// next mode. An Insert release sent by any test that runs earlier would therefore swap the modes
// expected here.
TEST(Input, InsertAlternatesTheModeAtEachRelease) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  fresh_frame();
  // The press is taken, hence 1, yet reports no key.
  EXPECT_EQ(gdi_handle_event(f->window, WM_KEYDOWN, VK_INSERT, KEY_DOWN), 1);
  check_state(f, {"Insert down", {}, {}, {}, CAPTURE_ANY});
  // The first release in the program selects insert mode; Escape does not touch the toggle.
  const nk_keys modes[] = {NK_KEY_TEXT_INSERT_MODE, NK_KEY_TEXT_REPLACE_MODE, NK_KEY_TEXT_INSERT_MODE};
  for (int i = 0; i < 3; ++i) {
    fresh_frame();
    // Escape joins only the third round, where both its own key and the insert mode must show up
    // in one frame.
    if (i == 2) gdi_handle_event(f->window, WM_KEYDOWN, VK_ESCAPE, KEY_DOWN);
    EXPECT_EQ(gdi_handle_event(f->window, WM_KEYUP, VK_INSERT, KEY_UP), 1);
    std::vector<KeyState> keys = {{modes[i], 1, 1}};  // reported down, never up
    if (i == 2) keys.push_back({NK_KEY_TEXT_RESET_MODE, 1, 1});
    check_state(f, {"Insert up", {}, {}, keys, CAPTURE_ANY});
  }
  fresh_frame();
}

// Codes under 32 return 0 and add no text, since Enter and Backspace already arrive as key
// messages. From 32 on the character is stored as UTF-8: 0xD1 becomes two bytes, 0x20AC three.
TEST(Input, CharactersBelowSpaceAreLeftToTheKeys) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  const struct {
    WPARAM code;
    int result;
    const char* text;  // UTF-8 the toolkit holds afterwards
  } chars[] = {{13, 0, ""},
               {8, 0, ""},
               {31, 0, ""},
               {32, 1, " "},
               {'a', 1, "a"},
               {0xD1, 1, "\xC3\x91"},
               {0x20AC, 1, "\xE2\x82\xAC"}};
  for (const auto& c : chars) {
    fresh_frame();
    EXPECT_EQ(gdi_handle_event(f->window, WM_CHAR, c.code, 1), c.result) << c.code;
    // The toolkit stores the bytes with a length and no terminator, so the string is cut by
    // text_len.
    EXPECT_EQ(std::string(input().keyboard.text, (size_t)input().keyboard.text_len), c.text) << c.code;
  }
  // Each half of a surrogate pair is passed on by itself.
  EXPECT_EQ(gdi_handle_event(f->window, WM_CHAR, 0xD83D, 1), 1);
  EXPECT_EQ(gdi_handle_event(f->window, WM_CHAR, 0xDE00, 1), 1);
  fresh_frame();
}

// 0xD83D and 0xDE00 combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes of UTF-8. Any
// unit between the halves breaks the pair, and a second high half takes the place of the first.
TEST(Input, ASurrogatePairBecomesOneCharacterAndAHalfAloneNone) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  // The literal before "b" is split on purpose: a hex escape runs on through every hex digit, so
  // \x8D and b would be read as one number.
  const struct {
    std::vector<WPARAM> units;
    const char* text;  // UTF-8 the toolkit holds afterwards
  } cases[] = {
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {{'a', 0xD83D, 0xDC4D, 'b'},
       "a\xF0\x9F\x91\x8D"
       "b"},
      {{0xDE00, 'x'}, "x"},
      {{0xD83D, 'x', 0xDE00}, "x"},
      {{0xD83D, 0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    fresh_frame();
    for (WPARAM unit : c.units) gdi_handle_event(f->window, WM_CHAR, unit, 1);
    EXPECT_EQ(std::string(input().keyboard.text, (size_t)input().keyboard.text_len), c.text) << c.text;
  }
  fresh_frame();
}

// One notch is 120, and parts of a notch must survive: 30 gives 0.25, which an integer division
// would turn into 0.
TEST(Input, WheelScrollsByNotchesAndMotionTakesSignedCoordinates) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  const struct {
    short delta;
    float scroll;
  } wheels[] = {{120, 1.0f}, {-120, -1.0f}, {30, 0.25f}};
  for (const auto& w : wheels) {
    fresh_frame();
    EXPECT_EQ(gdi_handle_event(f->window, WM_MOUSEWHEEL, wheel(w.delta), at(5, 5)), 1);
    EXPECT_EQ(input().mouse.scroll_delta.x, 0.0f) << w.delta;
    EXPECT_EQ(input().mouse.scroll_delta.y, w.scroll) << w.delta;
  }
  fresh_frame();
  // A coordinate read as unsigned would give 65531 here in place of -5.
  EXPECT_EQ(gdi_handle_event(f->window, WM_MOUSEMOVE, 0, at(-5, 300)), 1);
  EXPECT_EQ(input().mouse.pos.x, -5.0f);
  EXPECT_EQ(input().mouse.pos.y, 300.0f);
  EXPECT_EQ(gdi_handle_event(f->window, WM_LBUTTONDOWN, 0, at(-7, -9)), 1);
  EXPECT_EQ(input().mouse.buttons[NK_BUTTON_LEFT].clicked_pos.x, -7.0f);
  EXPECT_EQ(input().mouse.buttons[NK_BUTTON_LEFT].clicked_pos.y, -9.0f);
  fresh_frame();
}

TEST(Input, SizeResizesTheBufferAndYieldsZeroPaintPresentsAndYieldsOne) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  // Kept to show that a WM_SIZE with the present size leaves the bitmap alone.
  HBITMAP before = gdi_backend.bitmap;
  EXPECT_EQ(gdi_handle_event(f->window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(BUFFER_WIDTH, BUFFER_HEIGHT)), 0);
  EXPECT_EQ(gdi_backend.bitmap, before);
  // The window itself keeps its size, as only the handler sees the message; the backend's buffer
  // is what changes.
  EXPECT_EQ(gdi_handle_event(f->window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 100)), 0);
  EXPECT_EQ(gdi_backend.width, 200u);
  EXPECT_EQ(gdi_backend.height, 100u);
  // Back to the full size, which the other users of the shared backend count on.
  EXPECT_EQ(gdi_handle_event(f->window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(BUFFER_WIDTH, BUFFER_HEIGHT)), 0);
  EXPECT_EQ(gdi_backend.width, BUFFER_WIDTH);

  // Gives the window an update region, so that there is something for the paint to validate.
  InvalidateRect(f->window, nullptr, FALSE);
  EXPECT_EQ(gdi_handle_event(f->window, WM_PAINT, 0, 0), 1);
  EXPECT_FALSE(GetUpdateRect(f->window, nullptr, FALSE)) << "BeginPaint validated the window";

  // Messages the backend has no use for are left to the window.
  EXPECT_EQ(gdi_handle_event(f->window, WM_NULL, 0, 0), 0);
  EXPECT_EQ(gdi_handle_event(f->window, WM_USER, 1, 1), 0);
}

}  // namespace
