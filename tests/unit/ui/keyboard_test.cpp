// The screens by keyboard: Tab and Shift+Tab go through the buttons and the check box in reading
// order, Enter and a space press the one in focus as a click would, and no key ends the session.
#include <string>
#include <vector>

#include "tests/unit/toolkit/synthetic_input.h"
#include "tests/unit/ui/screen_fixture.h"

namespace {
using Strings = std::vector<std::string>;
using Input = std::function<void(nk_context*)>;

const char RECEIVE[] = "Receive files from the phone";
const char SEND_TO[] = "In Explorer's Send to menu";

class KeyboardTest : public ScreenTest {
 public:
  // The screen as each setup leaves it.
  void idle_with(const Strings& paths) { add_files(paths); }
  void serving(bool upload_arrived) {
    session.serving = 1;
    session.transfers.uploads_completed.store(upload_arrived ? 1 : 0);
  }

 protected:
  // What the ring surrounds after each frame of `keys`; an "X" carries the name of its row.
  Strings walk(const std::vector<Input>& keys) {
    Strings seen;
    for (const Input& k : keys) {
      frame(k);
      DrawnText at;
      std::string label = focused(&at);
      if (label == "X") label += " " + row_name(at.rect.y);
      seen.push_back(label);
    }
    return seen;
  }
  std::string row_name(float y) {
    for (const DrawnText& t : texts())
      if (t.text != "X" && t.rect.y == y) return t.text;
    return "?";
  }
};
}  // namespace

TEST_F(KeyboardTest, TabAndShiftTabGoThroughEachScreenInReadingOrder) {
  struct Case {
    const char* name;
    std::function<void(KeyboardTest*)> setup;
    std::vector<Input> keys;
    Strings expected;
  };
  const Case cases[] = {
      {"empty idle screen",
       [](KeyboardTest*) {},
       {tab, tab, tab, tab, shift_tab},
       {"ADD FILES", "RECEIVE FILES", SEND_TO, "ADD FILES", SEND_TO}},
      {"idle screen with files",
       [](KeyboardTest* t) {
         t->idle_with({"a.txt", "b.txt"});
       },
       {tab, tab, tab, tab, tab},
       {"ADD FILES", "X a.txt", "X b.txt", "GENERATE QR", "ADD FILES"}},
      {"idle screen, backwards",
       [](KeyboardTest* t) {
         t->idle_with({"a.txt", "b.txt"});
       },
       {shift_tab, shift_tab, shift_tab, shift_tab},
       {"GENERATE QR", "X b.txt", "X a.txt", "ADD FILES"}},
      {"serving screen",
       [](KeyboardTest* t) { t->serving(false); },
       {tab, tab, tab, tab},
       {"Files (0)", "END SESSION", RECEIVE, "Files (0)"}},
      {"serving screen once a file arrived",
       [](KeyboardTest* t) { t->serving(true); },
       {tab, tab, tab, tab, shift_tab},
       {"Files (0)", "END SESSION", RECEIVE, "OPEN FOLDER", RECEIVE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.setup(this);
    frame();
    EXPECT_EQ(focused(), "") << "no ring before a key";
    EXPECT_EQ(walk(c.keys), c.expected);
    EXPECT_EQ(session.running.load(), 1);
    EXPECT_EQ(fake_picker.calls, 0);
  }
}

TEST_F(KeyboardTest, TheListScrollsToTheRowTabReaches) {
  Strings paths;
  for (int i = 0; i < 12; i++) paths.push_back("file " + std::to_string(i));
  idle_with(paths);
  frame();
  for (int i = 0; i < 11; i++) frame(tab);  // ADD FILES, then the X of rows 0 to 9
  frame();
  DrawnText at;
  ASSERT_EQ(focused(&at), "X");
  EXPECT_EQ(row_name(at.rect.y), "file 9");
  EXPECT_LE(at.rect.y + FONT_PX, 97 + 276 - 10) << "inside the list's visible part";
}

TEST_F(KeyboardTest, EnterAndASpacePressTheFocusedControlAsAClickWould) {
  // The empty idle screen: ADD FILES opens the dialog.
  fake_picker.choice = {"C:\\a.txt", "C:\\b.txt", "C:\\c.txt"};
  frame();
  frame(tab);
  frame(enter);
  EXPECT_EQ(fake_picker.calls, 1);
  EXPECT_EQ(files(), (Strings{"C:\\a.txt", "C:\\b.txt", "C:\\c.txt"}));

  // An X removes its row; the ring stays in its place, now on the next row's X.
  frame(tab);
  frame(tab);
  frame(space);
  EXPECT_EQ(files(), (Strings{"C:\\a.txt", "C:\\c.txt"}));
  EXPECT_EQ(walk({nullptr}), Strings{"X C:\\c.txt"});
  frame(enter);
  EXPECT_EQ(files(), (Strings{"C:\\a.txt"}));
  // The ring stayed in its place, GENERATE QR's now. Removing the last row changes the screen:
  // the ring goes, and Enter presses nothing.
  EXPECT_EQ(walk({nullptr}), Strings{"GENERATE QR"});
  frame(shift_tab);
  EXPECT_EQ(walk({nullptr}), Strings{"X C:\\a.txt"});
  frame(enter);
  EXPECT_EQ(files(), Strings{});
  frame(enter);
  EXPECT_EQ(focused(), "");
  EXPECT_EQ(session.serving, 0) << "RECEIVE FILES, where the X was, not pressed";
  EXPECT_EQ(fake_picker.calls, 1);

  // The serving screen: the check box flips, OPEN FOLDER opens, END SESSION ends.
  TearDown();
  SetUp();
  serving(true);
  frame();
  frame(tab);
  frame(tab);
  frame(tab);
  frame(space);
  EXPECT_EQ(session.receiving.load(), 1);
  frame(enter);
  EXPECT_EQ(session.receiving.load(), 0);
  frame(tab);
  frame(enter);
  EXPECT_EQ(opened_folders, Strings{session.upload_folder});
  EXPECT_EQ(session.running.load(), 1);
  frame(tab);
  frame(tab);
  EXPECT_EQ(focused(), "END SESSION");
  frame(enter);
  EXPECT_EQ(session.running.load(), 0);
}

TEST_F(KeyboardTest, NoOtherKeyDoesAnything) {
  // Every key but Tab, down and up, and typed text, with the ring on END SESSION, on the X of a
  // row, or with no ring at all (where Enter and a space press nothing either).
  const Input every_key = [](nk_context* c) {
    for (int k = NK_KEY_NONE + 1; k < NK_KEY_MAX; k++)
      if (k != NK_KEY_TAB && k != NK_KEY_ENTER) key(c, (enum nk_keys)k);
    for (char ch : std::string("qQx\x1b")) nk_input_unicode(c, (nk_rune)ch);
  };
  struct Case {
    const char* name;
    bool serving;
    int tabs;
    bool with_enter_and_space;
  };
  const Case cases[] = {
      {"serving, no ring", true, 0, true},
      {"serving, ring on END SESSION", true, 1, false},
      {"serving, ring on the check box", true, 2, false},
      {"idle, no ring", false, 0, true},
      {"idle, ring on an X", false, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.serving)
      serving(false);
    else
      idle_with({"a.txt", "b.txt"});
    session.receiving.store(c.serving ? 1 : 0);
    frame();
    for (int i = 0; i < c.tabs; i++) frame(tab);
    for (int round = 0; round < 3; round++) {
      frame(every_key);
      if (c.with_enter_and_space) frame([](nk_context* k) { enter(k), space(k); });
    }
    EXPECT_EQ(session.running.load(), 1);
    EXPECT_EQ(session.serving, c.serving ? 1 : 0);
    EXPECT_EQ(session.receiving.load(), c.serving ? 1 : 0);
    EXPECT_EQ(session.file_count, c.serving ? 0 : 2);
    EXPECT_EQ(fake_picker.calls, 0);
    EXPECT_TRUE(opened_folders.empty());
  }
}
