// The serving screen's rows of texts: the field and SEND that put a text for the phone into the
// session's shelf, and the phone's newest text with COPY and, for a link, OPEN.
#include <string>
#include <vector>

#include "core/message_shelf.h"
#include "tests/unit/toolkit/synthetic_input.h"
#include "tests/unit/ui/screen_fixture.h"
#include "ui/window_scale.h"

namespace {
using Strings = std::vector<std::string>;

const char PLACEHOLDER[] = "Text for the phone";
const char NONE_YET[] = "Texts from the phone appear here";
// Under the receive row (409 to 433) and the private one (437 to 461), at scale 1.
const int FIELD_Y = 465, PHONE_ROW_Y = 499;

// Drives the message rows through whole frames and reads back what was drawn, what lies in the
// session's shelf and what reached the clipboard. click and frame are made public because the send
// lambdas in a test call them through a MessageRowsTest pointer, and C++ refuses a derived test
// class protected access by that route.
class MessageRowsTest : public ScreenTest {
 public:
  using ScreenTest::click;
  using ScreenTest::frame;

 protected:
  // Tests with a table call TearDown and SetUp themselves for each case, on the same fixture
  // object, so clipboard has to be emptied here or one case's copies would show up in the next.
  void SetUp() override {
    ScreenTest::SetUp();
    clipboard.clear();
    session.serving = 1;
    rows = new MessageRows;
    message_rows_init(rows);
    // Nuklear takes plain function pointers, so the two lambdas can capture nothing; the fixture
    // travels in userdata and comes back as the handle.
    ctx.clip.userdata = nk_handle_ptr(this);
    ctx.clip.copy = [](nk_handle h, const char* bytes, int len) {
      ((MessageRowsTest*)h.ptr)->clipboard.emplace_back(bytes, (size_t)len);
    };
    ctx.clip.paste = [](nk_handle h, nk_text_edit* edit) {
      const std::string& text = ((MessageRowsTest*)h.ptr)->to_paste;
      nk_ferry_textedit_paste_cut(edit, text.data(), (int)text.size());
    };
  }

  // Press and release go into separate frames, so the widget sees the button held down before it
  // sees it let go.
  void click_at(int x, int y) {
    frame([&](nk_context* c) { press(c, x, y); });
    frame([&](nk_context* c) { release(c, x, y); });
  }
  void click_field() { click_at(100, FIELD_Y + 15); }
  // Typed as WM_CHAR brings it: a few glyphs a frame.
  void type(const std::string& utf8) {
    // Nuklear collects a frame's typed text in a small fixed buffer and drops what does not fit,
    // so a long text has to be spread over several frames.
    for (size_t at = 0; at < utf8.size();) {
      // Eight bytes, then on past any UTF-8 continuation bytes (10xxxxxx). "Hola, señor" with its
      // emoji is 17 bytes: the first frame takes 0 to 8, and the second would end at 16, inside
      // the emoji, so it runs to 17.
      size_t end = std::min(utf8.size(), at + 8);
      while (end < utf8.size() && ((unsigned char)utf8[end] & 0xC0) == 0x80) end++;  // whole glyphs
      frame([&](nk_context* c) {
        for (size_t i = at; i < end;) {
          nk_rune rune;
          i += (size_t)nk_utf_decode(utf8.data() + i, &rune, (int)(end - i));
          nk_input_unicode(c, rune);
        }
      });
      at = end;
    }
  }
  // Built from the pointer and the byte count, so it does not depend on a terminating zero in the
  // edit buffer.
  std::string field() { return std::string(rows->field.string.buffer, (size_t)rows->field.string.bytes); }
  // The shelf hands out its own allocation, which is freed here once the string holds a copy. An
  // empty result stands for a shelf with no text that way.
  std::string newest(MessageWay way) {
    char* bytes = nullptr;
    size_t length = 0;
    if (message_shelf_copy_newest(&session.messages, way, &bytes, &length) == 0) return "";
    std::string out(bytes, length);
    free(bytes);
    return out;
  }
  // The put returns 0 on failure. A failed ASSERT leaves this helper only: the test is marked
  // failed but its body goes on.
  void from_phone(const std::string& text) {
    ASSERT_NE(message_shelf_put(&session.messages, MESSAGE_FROM_PHONE, text.data(), text.size()), 0u);
  }
  // The texts drawn in the row that starts at `y` (at scale 1), left to right.
  Strings row_at(float y) {
    Strings out;
    // A text belongs to the row its top edge falls in; the lower bound counts and the upper one
    // does not, so a text on the border of two rows is never listed twice.
    for (const DrawnText& t : texts())
      if (t.rect.y >= y && t.rect.y < y + MESSAGE_ROW_HEIGHT) out.push_back(t.text);
    return out;
  }
  // The first drawn text equal to the label decides. A label that was not drawn gives black, which
  // cannot match a muted grey.
  nk_color colour_of(const std::string& label) {
    for (const nk_command* c : of_type(NK_COMMAND_TEXT)) {
      auto* t = (const nk_command_text*)c;
      if (label == t->string) return t->foreground;
    }
    return nk_rgba(0, 0, 0, 0);
  }

  Strings clipboard;
  std::string to_paste;
};

// Alpha is left out of the comparison.
bool same(nk_color a, nk_color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
}  // namespace

TEST_F(MessageRowsTest, SendAndEnterPutTheFieldForThePhoneAndEmptyItAnEmptyFieldSendsNothing) {
  struct Case {
    const char* name;
    std::function<void(MessageRowsTest*)> send;
    bool field_stays_active;
  };
  const Case cases[] = {
      {"SEND", [](MessageRowsTest* t) { ASSERT_TRUE(t->click("SEND")); }, false},
      {"Enter", [](MessageRowsTest* t) { t->frame(enter); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once and will run TearDown once more at the end, so
    // tearing down first keeps the calls paired.
    TearDown();
    SetUp();
    frame();
    EXPECT_TRUE(same(colour_of(PLACEHOLDER), WINDOW_MUTED)) << "the empty field's placeholder";
    // Sent twice with nothing typed: first with the field not active, then after a click has put
    // the cursor in it.
    c.send(this);
    click_field();
    c.send(this);
    EXPECT_EQ(message_shelf_newest(&session.messages, MESSAGE_TO_PHONE), 0u) << "an empty field sends nothing";

    click_field();
    EXPECT_EQ(row_at(FIELD_Y), Strings{"SEND"}) << "no placeholder in the field being typed in";
    type("Hola, se\xC3\xB1or \xF0\x9F\x98\x80");
    c.send(this);
    // The shelf numbers its texts, so 1 means exactly one was put; the same check further down
    // would see 2 if the emptied field had sent again.
    EXPECT_EQ(message_shelf_newest(&session.messages, MESSAGE_TO_PHONE), 1u);
    EXPECT_EQ(newest(MESSAGE_TO_PHONE), "Hola, se\xC3\xB1or \xF0\x9F\x98\x80");
    EXPECT_EQ(field(), "");
    EXPECT_EQ(rows->field.active != 0, c.field_stays_active);
    c.send(this);
    EXPECT_EQ(message_shelf_newest(&session.messages, MESSAGE_TO_PHONE), 1u) << "the emptied field sends nothing";
    if (c.field_stays_active) {
      type("otra");
      frame(enter);
      EXPECT_EQ(newest(MESSAGE_TO_PHONE), "otra") << "after Enter the next text is typed straight on";
    }
  }
}

TEST_F(MessageRowsTest, TheFieldStopsAtTheTextLimitAtAWholeCharacterWhetherPastedOrTyped) {
  frame();
  click_field();
  // Pasted: one byte short of the limit, then "ñ" (two bytes) that does not fit whole.
  to_paste = std::string(MESSAGE_LIMIT - 1, 'a') + "\xC3\xB1" + "tail";
  frame([](nk_context* c) { key(c, NK_KEY_PASTE); });
  // A paste ends at the first character that does not fit: one byte is free, "ñ" needs two, and
  // the "t" of "tail" is not taken although it would fit.
  EXPECT_EQ(field(), std::string(MESSAGE_LIMIT - 1, 'a'));
  // Typed: the "€" (three bytes) does not fit, the "b" after it does, and then nothing more.
  type(
      "\xE2\x82\xAC"
      "bc");
  // Typed characters are judged one by one instead: "€" is dropped, "b" takes the last byte, and
  // "c" finds none left.
  EXPECT_EQ(field(), std::string(MESSAGE_LIMIT - 1, 'a') + "b");
  ASSERT_TRUE(click("SEND"));
  EXPECT_EQ(newest(MESSAGE_TO_PHONE).size(), (size_t)MESSAGE_LIMIT) << "a full field is one acceptable text";
  EXPECT_EQ(field(), "");

  // The cursor shows at the end of a long text: the field scrolled, and the end's glyphs drew.
  click_field();
  to_paste = std::string(200, 'x') + "END";
  frame([](nk_context* c) { key(c, NK_KEY_PASTE); });
  frame();
  const std::string shown = row_at(FIELD_Y)[0];  // the field's, then SEND
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "END");
  EXPECT_LT(shown.size(), 200u) << "only what shows is drawn";
}

TEST_F(MessageRowsTest, ThePhonesNewestTextShowsOnOneLineWithCopyAlwaysAndOpenOnlyForALink) {
  struct Case {
    const char* name;
    std::string text;
    Strings row;         // left to right
    const char* opened;  // what OPEN hands on; null when there is no OPEN
  };
  const Case cases[] = {
      {"words", "Hola", {"From the phone: Hola", "COPY"}, nullptr},
      {"a link", " http://a/\xC3\xB1\n", {"From the phone: http://a/\xC3\xB1", "COPY", "OPEN"}, "http://a/%C3%B1"},
      {"a link cut to its row",
       "https://a.b/path",
       {"From the phone: https://\xE2\x80\xA6", "COPY", "OPEN"},
       "https://a.b/path"},
      {"a link and words", "https://a.b/c look", {"From the phone: https://a.b/c look", "COPY"}, nullptr},
      {"javascript", "javascript:alert(1)", {"From the phone: javascript:alert(1)", "COPY"}, nullptr},
      {"line breaks and controls",
       "a\r\nb\tc\x01"
       "d\xE2\x80\xA8"
       "e",
       {"From the phone: a  b c d e", "COPY"},
       nullptr},
      {"too long for the row",
       std::string(300, 'w'),
       {"From the phone: " + std::string(17, 'w') + "\xE2\x80\xA6", "COPY"},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    from_phone(c.text);
    frame();
    EXPECT_EQ(row_at(PHONE_ROW_Y), c.row);
    // "Copied" lasts 2000 ms from the click: still there at 51999, gone at 52000.
    network.now_ms = 50000;
    ASSERT_TRUE(click("COPY"));
    EXPECT_EQ(clipboard, Strings{c.text}) << "the whole text, unchanged";
    network.now_ms = 51999;
    frame();
    EXPECT_EQ(row_at(PHONE_ROW_Y)[0], "Copied");
    network.now_ms = 52000;
    frame();
    EXPECT_EQ(row_at(PHONE_ROW_Y), c.row);
    // click returns false when no such label is drawn, so this also checks that OPEN is absent for
    // plain words.
    EXPECT_EQ(click("OPEN"), c.opened != nullptr);
    EXPECT_EQ(opened_links, c.opened ? Strings{c.opened} : Strings{});
  }
}

TEST_F(MessageRowsTest, BeforeAnyPhoneTextTheRowInvitesOneOnlyWhileReceivingAndANewerTextTakesItsPlace) {
  session.receiving.store(1);
  frame();
  EXPECT_EQ(row_at(PHONE_ROW_Y), Strings{NONE_YET});
  EXPECT_TRUE(same(colour_of(NONE_YET), WINDOW_MUTED));
  session.receiving.store(0);
  frame();
  EXPECT_EQ(row_at(PHONE_ROW_Y), Strings{}) << "only the keyed page sends texts";

  // Receiving is still off here: that hides the invitation, but not a text that has arrived.
  from_phone("http://a/");
  frame();
  EXPECT_EQ(row_at(PHONE_ROW_Y), (Strings{"From the phone: http://a/", "COPY", "OPEN"}));
  ASSERT_TRUE(click("COPY"));
  // The clock has not moved since COPY, so "Copied" would still be showing if it belonged to the
  // row and not to the text that was copied.
  from_phone("second");
  frame();
  EXPECT_EQ(row_at(PHONE_ROW_Y), (Strings{"From the phone: second", "COPY"})) << "no Copied for the newer text";
  ASSERT_TRUE(click("COPY"));
  EXPECT_EQ(clipboard, (Strings{"http://a/", "second"}));
  // Another program holding the clipboard: the row says so rather than "Copied".
  rows->put_on_clipboard = [](const char*, int) { return false; };
  ASSERT_TRUE(click("COPY"));
  EXPECT_EQ(row_at(PHONE_ROW_Y)[0], "Clipboard busy");
  rows->put_on_clipboard = [](const char*, int) { return true; };
  ASSERT_TRUE(click("COPY"));
  EXPECT_EQ(row_at(PHONE_ROW_Y)[0], "Copied");
}

TEST_F(MessageRowsTest, TabReachesTheFieldAndItsButtonsAndTypingGoesWhereTheFocusIs) {
  from_phone("https://a.b/");
  frame();
  for (int i = 0; i < 5; i++) frame(tab);  // the list's button, END SESSION, the two check boxes, the field
  type("tab");
  EXPECT_EQ(field(), "tab");
  frame(tab);
  EXPECT_EQ(focused(), "SEND");
  // The "x" must be lost: had it reached the field, the text sent would be "tabx".
  type("x ");  // the space presses SEND; the field no longer takes what is typed
  EXPECT_EQ(newest(MESSAGE_TO_PHONE), "tab");
  frame(tab);
  EXPECT_EQ(focused(), "COPY");
  frame(tab);
  EXPECT_EQ(focused(), "OPEN");
  frame(enter);
  EXPECT_EQ(opened_links, Strings{"https://a.b/"});
  // Back from OPEN over COPY and SEND to the field, which the earlier send emptied, so it then
  // holds "again" alone.
  frame(shift_tab);
  frame(shift_tab);
  frame(shift_tab);
  type("again");
  EXPECT_EQ(field(), "again") << "Shift+Tab back onto the field";
}

TEST_F(MessageRowsTest, TheTextRowsFitTheTallerServingWindowAtEveryScaleAndTheIdleScreenKeepsItsSize) {
  struct Case {
    float scale;
    const char* phone;
  };
  const Case cases[] = {{1, "https://a.b/"}, {1.25f, "https://a.b/"}, {1.5f, "Hola"}, {2, "https://a.b/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    TearDown();
    SetUp();
    use_scale(c.scale);
    // The idle size is checked first, on the same fixture, so the step to the taller serving
    // window is covered too.
    session.serving = 0;
    frame();
    EXPECT_EQ(filled(ctx.style.window.background)[0],
              (Box{0, 0, (float)scaled_px(WINDOW_WIDTH, c.scale), (float)scaled_px(WINDOW_HEIGHT, c.scale)}))
        << "the idle screen";
    session.serving = 1;
    from_phone(c.phone);
    frame();
    frame();
    const float width = (float)scaled_px(WINDOW_WIDTH, c.scale);
    const float height = (float)scaled_px(SERVING_WINDOW_HEIGHT, c.scale);
    EXPECT_EQ(filled(ctx.style.window.background)[0], (Box{0, 0, width, height}));
    float lowest = 0;
    for (const nk_command* cmd : commands()) {
      Box b{0, 0, 0, 0};
      if (cmd->type == NK_COMMAND_RECT_FILLED) {
        auto* r = (const nk_command_rect_filled*)cmd;
        b = Box{(float)r->x, (float)r->y, (float)r->w, (float)r->h};
      } else if (cmd->type == NK_COMMAND_RECT) {
        auto* r = (const nk_command_rect*)cmd;
        b = Box{(float)r->x, (float)r->y, (float)r->w, (float)r->h};
      } else if (cmd->type == NK_COMMAND_TEXT) {
        auto* t = (const nk_command_text*)cmd;
        b = Box{(float)t->x, (float)t->y, (float)t->w, (float)t->h};
      } else {
        continue;
      }
      EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.w <= width && b.y + b.h <= height) << b;
      // Shapes as tall as the window, such as its background, are left out; they would put lowest
      // at the bottom edge whatever the rows did.
      if (b.h < height) lowest = std::max(lowest, b.y + b.h);
    }
    EXPECT_GT(lowest, scaled_px(WINDOW_HEIGHT, c.scale)) << "the rows lie under the idle screen's height";
    // COPY and OPEN share the row with the text, inside the window's padding.
    const DrawnText* open = drawn(std::string(c.phone) == "Hola" ? "COPY" : "OPEN");
    ASSERT_NE(open, nullptr);
    EXPECT_LE(open->rect.x + open->rect.w, width - ctx.style.window.padding.x);
  }
  // At 125 % those 84 units come to 105 pixels of extra height.
  EXPECT_LE(SERVING_WINDOW_HEIGHT - WINDOW_HEIGHT, 84) << "at 125 % on a 1366 x 768 screen it stays on screen";
}
