// Text editing as far as the clipboard needs it: paste at the cursor, and a
// text field that hands copy, cut and paste to the context's callbacks.
#include <string>

#include "tests/unit/toolkit/toolkit_fixture.h"

namespace {

// Asks for the length in bytes, not the glyph count of nk_str_len, so text with multi-byte glyphs
// comes back whole: "añb" gives 4 bytes.
std::string text_of(const nk_text_edit& e) {
  return std::string(nk_str_get_const(&e.string), (size_t)nk_str_len_char(&e.string));
}

// The text goes in through paste, which moves the cursor, so the cursor and selection a case wants
// are written afterwards. They are glyph positions within `text`, and select_start may be the
// larger one, as in a selection made backwards.
nk_text_edit edit_with(const char* text, int cursor, int select_start, int select_end) {
  nk_text_edit e;
  nk_textedit_init_default(&e);
  nk_textedit_paste(&e, text, (int)std::string(text).size());
  e.cursor = cursor;
  e.select_start = select_start;
  e.select_end = select_end;
  return e;
}

struct Clipboard {
  std::vector<std::string> copies;
  int pastes = 0;
};
void record_copy(nk_handle handle, const char* text, int len) {
  auto* c = (Clipboard*)handle.ptr;
  // Copies the bytes out at once: on a cut, the field drops them after this call, and the test
  // reads them later.
  c->copies.emplace_back(text, (size_t)len);
}

// Plays a system clipboard that always holds one Ñ: 2 bytes, but the cursor moves on by 1 glyph.
void paste_enye(nk_handle handle, nk_text_edit* edit) {
  ((Clipboard*)handle.ptr)->pastes++;
  nk_textedit_paste(edit, "\xC3\x91", 2);
}

}  // namespace

TEST(TextEditPaste, InsertsUtf8AtTheCursorReplacingASelection) {
  struct Case {
    const char* name;
    const char* start;
    int cursor, select_start, select_end;
    const char* paste;
    const char* expected;
    // Where the paste starts plus the glyphs pasted. "middle": 2 + 2 = 4, though the two glyphs
    // take 7 bytes. "backward selection": 3 to 1 counts as 1 to 3, so "bc" goes and two glyphs
    // land at 1, giving 3. With a selection the old cursor doesn't matter: "selection" starts with
    // 0 and ends with 1 + 1 = 2.
    int cursor_after;
  };
  // Cursor and selection count glyphs: "añb" is 3 glyphs in 4 bytes.
  const Case cases[] = {
      {"middle",
       "a\xC3\xB1"
       "b",
       2, 0, 0, "\xE2\x82\xAC\xF0\x9F\x98\x80",
       "a\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"
       "b",
       4},
      {"start", "xyz", 0, 0, 0, "\xC3\x91", "\xC3\x91xyz", 1},
      {"end", "xyz", 3, 3, 3, "!", "xyz!", 4},
      {"selection",
       "a\xC3\xB1"
       "b",
       0, 1, 3, "Z", "aZ", 2},
      {"backward selection", "abcd", 3, 3, 1, "\xC3\x91\xC3\x91",
       "a\xC3\x91\xC3\x91"
       "d",
       3},
      {"empty paste clears the selection", "abcd", 0, 0, 2, "", "cd", 0},
  };
  for (const Case& c : cases) {
    nk_text_edit e = edit_with(c.start, c.cursor, c.select_start, c.select_end);
    EXPECT_TRUE(nk_textedit_paste(&e, c.paste, (int)std::string(c.paste).size())) << c.name;
    EXPECT_EQ(text_of(e), c.expected) << c.name;
    EXPECT_EQ(e.cursor, c.cursor_after) << c.name;
    // The glyph count the string keeps must match a fresh count over the expected bytes, after
    // removal as well as insertion.
    EXPECT_EQ(nk_str_len(&e.string), nk_utf_len(c.expected, (int)std::string(c.expected).size()));
  }
}

TEST(TextEditPaste, TextThatDoesNotFitChangesNothing) {
  nk_text_edit e = edit_with("abc", 1, 0, 2);
  // 3 bytes, less the 2 selected, plus these would leave no room for the NUL.
  std::string big(NK_TEXTEDIT_MAX_BYTES - 1, 'x');
  EXPECT_FALSE(nk_textedit_paste(&e, big.c_str(), (int)big.size()));
  EXPECT_EQ(text_of(e), "abc");
  // A refused paste keeps the selection too, and the paste below relies on it to make room.
  EXPECT_EQ(e.select_end, 2);
  // One byte less than `big`: 3 - 2 + (MAX - 2) = MAX - 1, the longest text that still leaves a
  // byte for the NUL.
  std::string fits(NK_TEXTEDIT_MAX_BYTES - 2, 'y');
  EXPECT_TRUE(nk_textedit_paste(&e, fits.c_str(), (int)fits.size()));
  EXPECT_EQ(nk_str_len_char(&e.string), NK_TEXTEDIT_MAX_BYTES - 1);
}

// Runs one edit field whose text starts as "AÑADIR", 6 glyphs in 7 bytes. The field starts
// inactive, so a test has to press inside it before keys or typing take effect; `edit` and the
// context carry its state from one frame to the next.
class TextFieldTest : public ToolkitTest {
 protected:
  void SetUp() override {
    // Has to come first: it initializes ctx, which would wipe callbacks set earlier.
    ToolkitTest::SetUp();
    ctx.clip.userdata = nk_handle_ptr(&board);
    ctx.clip.copy = record_copy;
    ctx.clip.paste = paste_enye;
    nk_textedit_init_default(&edit);
    nk_textedit_paste(&edit,
                      "A\xC3\x91"
                      "ADIR",
                      7);
  }
  // A field filling a 30 row at the top: (4,4)-(316,34).
  nk_flags field(const std::function<void(nk_context*)>& input, nk_flags flags = NK_EDIT_FIELD) {
    // Stays 0 if the window isn't built, as frame() then skips the body.
    nk_flags result = 0;
    frame(input, [&] {
      nk_layout_row_dynamic(&ctx, 30, 1);
      result = nk_edit_buffer(&ctx, flags, &edit, nk_filter_default);
    });
    return result;
  }
  // Presses the keys without letting them go, so Shift given in one frame is still held in the
  // frames after it. The list is captured by value because the function runs after the argument is
  // gone.
  static std::function<void(nk_context*)> keys(std::vector<enum nk_keys> list) {
    return [list](nk_context* c) {
      for (enum nk_keys k : list) nk_input_key(c, k, 1);
    };
  }
  Clipboard board;
  nk_text_edit edit{};
};

TEST_F(TextFieldTest, CopyAndCutHandTheSelectedBytesToTheCallback) {
  EXPECT_TRUE(field([](nk_context* c) { press(c, 200, 20); }) & NK_EDIT_ACTIVATED);
  field(keys({NK_KEY_COPY}));  // nothing selected: nothing to copy
  EXPECT_TRUE(board.copies.empty());

  // One key per frame: keys of one frame act together, not in sequence.
  field(keys({NK_KEY_TEXT_START}));
  field(keys({NK_KEY_SHIFT, NK_KEY_RIGHT}));
  // Shift is still down from the frame before, so this Right extends the selection from "A" to
  // "AÑ".
  field(keys({NK_KEY_RIGHT}));
  field(keys({NK_KEY_COPY}));
  ASSERT_EQ(board.copies.size(), 1u);
  EXPECT_EQ(board.copies[0], "A\xC3\x91") << "two glyphs, three bytes";
  EXPECT_EQ(text_of(edit),
            "A\xC3\x91"
            "ADIR");

  field(keys({NK_KEY_TEXT_SELECT_ALL}));
  field(keys({NK_KEY_CUT}));
  ASSERT_EQ(board.copies.size(), 2u);
  EXPECT_EQ(board.copies[1],
            "A\xC3\x91"
            "ADIR");
  EXPECT_EQ(text_of(edit), "");
}

TEST_F(TextFieldTest, PasteKeyAsksTheCallbackToInsertAtTheCursor) {
  field([](nk_context* c) { press(c, 200, 20); });
  field(keys({NK_KEY_TEXT_START}));
  field(keys({NK_KEY_RIGHT}));
  field(keys({NK_KEY_PASTE}));
  EXPECT_EQ(board.pastes, 1);
  EXPECT_EQ(text_of(edit),
            "A\xC3\x91\xC3\x91"
            "ADIR");
  // The text alone can't tell where the Ñ went, as inserting it before or after the existing one
  // reads the same. The cursor can: from 1 it moves to 2, from 2 it would be at 3.
  EXPECT_EQ(edit.cursor, 2);
}

TEST_F(TextFieldTest, TypedTextGoesInAtTheCursorOfTheActiveFieldOnly) {
  auto type = [](nk_context* c) {
    // A code point, not a byte: é is stored as the two bytes C3 A9 expected below.
    nk_input_unicode(c, 0xE9);
    nk_input_unicode(c, '!');
  };
  field(type);
  EXPECT_EQ(text_of(edit),
            "A\xC3\x91"
            "ADIR")
      << "inactive: typing is ignored";
  field([](nk_context* c) { press(c, 10, 20); });  // left of the first glyph's middle
  EXPECT_EQ(edit.cursor, 0);
  field(type);
  EXPECT_EQ(text_of(edit),
            "\xC3\xA9!A\xC3\x91"
            "ADIR");
  // y = 300 is far below the field, which ends at 34, and the same frame reports the loss of
  // focus.
  EXPECT_TRUE(field([](nk_context* c) { press(c, 100, 300); }) & NK_EDIT_DEACTIVATED);
}

TEST_F(TextFieldTest, WithoutTheClipboardFlagTheCallbacksAreNotCalled) {
  field([](nk_context* c) { press(c, 200, 20); }, NK_EDIT_SIMPLE);
  field(keys({NK_KEY_TEXT_SELECT_ALL}), NK_EDIT_SIMPLE);
  field(keys({NK_KEY_COPY, NK_KEY_PASTE, NK_KEY_CUT}), NK_EDIT_SIMPLE);
  EXPECT_TRUE(board.copies.empty());
  EXPECT_EQ(board.pastes, 0);
  EXPECT_EQ(text_of(edit),
            "A\xC3\x91"
            "ADIR");
}

TEST_F(TextFieldTest, ALongTextShiftsSoThatTheCursorShowsAndAClickLandsOnTheGlyphUnderIt) {
  // 100 glyphs of 7 pixels in a field whose text area is 302 wide (9 to 311): 43 show whole.
  std::string digits;
  for (int i = 0; i < 10; i++) digits += "0123456789";
  nk_textedit_init_default(&edit);
  nk_textedit_paste(&edit, digits.c_str(), (int)digits.size());
  edit.cursor = edit.select_start = edit.select_end = 0;
  field([](nk_context* c) { press(c, 100, 20); });
  struct Step {
    const char* name;
    std::function<void(nk_context*)> input;
    // Up to 302 / 7 = 43 whole glyphs and a cut one, hence 44. With the cursor after the last
    // glyph only 42 are drawn: 42 * 7 = 294 leaves 8 pixels for the cursor, where 43 would leave
    // 1.
    size_t first, shown;  // what is drawn: `shown` glyphs from `first` (the last one may be cut)
    int cursor;
  };
  const Step steps[] = {
      {"End: the end shows whole, the cursor after it", keys({NK_KEY_TEXT_END}), 58, 42, 100},
      {"a click on the leftmost glyph", [](nk_context* c) { press(c, 11, 20); }, 58, 42, 58},
      {"Left past the first glyph shown", keys({NK_KEY_LEFT}), 57, 44, 57},
      {"Home", keys({NK_KEY_TEXT_START}), 0, 44, 0},
      {"Right stays in view", keys({NK_KEY_RIGHT}), 0, 44, 1},
      {"End, then Backspace: more of the start shows", keys({NK_KEY_TEXT_END}), 58, 42, 100},
      {"", keys({NK_KEY_BACKSPACE}), 57, 42, 99},
  };
  // The steps share one field, and each starts from the shift and cursor the one before left, so
  // their order matters.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    field(s.input);
    // A frame without input, so that what is read below was drawn after the step had taken effect.
    field(nullptr);
    std::string drawn;
    // Joined, so the check doesn't depend on how many commands the line is drawn in.
    for (const nk_command* c : of_type(NK_COMMAND_TEXT)) drawn += ((const nk_command_text*)c)->string;
    EXPECT_EQ(drawn, digits.substr(s.first, s.shown));
    EXPECT_EQ(edit.cursor, s.cursor);
    const std::vector<Box> cursor = filled(ctx.style.edit.cursor_normal);
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_TRUE(cursor[0].x >= 9 && cursor[0].x + cursor[0].w <= 311) << cursor[0];
  }
}
