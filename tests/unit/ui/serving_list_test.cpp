// The serving screen's list of shared files: what it shows of each file, adding and taking out
// while serving, the line that says what changed, twins told apart by their folders, and the
// session ending by itself once every file was taken, on the frame's clock.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"
#include "tests/unit/toolkit/synthetic_input.h"
#include "tests/unit/ui/screen_fixture.h"
#include "ui/access_tree.h"
#include "ui/file_list.h"
#include "ui/frame_pace.h"
#include "ui/list_words.h"

namespace {
using Strings = std::vector<std::string>;

// Drives the serving screen with no server behind it: the tests write the session's fields and the
// clock by hand, draw a frame, then read back the texts it drew. A change made through take or
// session_add_path reaches those texts at the next frame, so a check that reads them needs a frame
// in between. serve comes first in a test about serving, since the other helpers rely on its files
// and on the list being open.
class ServingListTest : public ScreenTest {
 public:
  // For the cases' lambdas.
  using ScreenTest::click;
  using ScreenTest::session;
  using ScreenTest::text;

 protected:
  // Serving the paths, each of `size` bytes, with the list shown in place of the QR code.
  void serve(const Strings& paths, int64_t size = 2048) {
    // An ASSERT in a helper returns from the helper alone, so after a failure here the test goes
    // on with a half-built session and its later failures follow from this one.
    for (const std::string& p : paths) ASSERT_EQ(session_add_path(&session, p.c_str(), size), 0);
    session.serving = 1;
    // The clock starts at 1000, so the times later given to at() must lie beyond it to run
    // forward.
    network.now_ms = 1000;
    frame();
    ASSERT_TRUE(click(files_button()));
    ASSERT_TRUE(shows(text->list_qr_button));
  }
  bool shows(const std::string& label) { return drawn(label) != nullptr; }
  // The texts drawn on the row of `name`'s text, left to right.
  Strings row_of(const std::string& name) {
    const DrawnText* at = drawn(name);
    if (!at) return {};
    const float y = at->rect.y;
    Strings row;
    // Exact equality of floats works because the texts of a row are laid out at the very same y. A
    // mark or size moved by even a fraction would drop out of the result.
    for (const DrawnText& t : texts())
      if (t.rect.y == y) row.push_back(t.text);
    return row;
  }
  // Sets the count outright instead of adding to it: take(2, 3) means taken three times in all. It
  // draws nothing itself.
  void take(int index, int times) { session.transfers.files[index].taken.store(times); }
  void tick_end_when_taken() { ASSERT_TRUE(click(text->end_when_taken)); }
  // The countdown is read off this clock, not the real one, so a test passes through ten seconds
  // without waiting.
  void at(int64_t ms) {
    network.now_ms = ms;
    frame();
  }
};

TEST_F(ServingListTest, EachRowShowsTheNameItsSizeAndHowOftenItWasTakenAndARemovedFileNoRow) {
  serve({"C:\\Fotos\\playa.jpg", "C:\\Fotos\\río.jpg", "C:\\docs\\informe.pdf", "C:\\docs\\viejo.txt"});
  // Taking out the last entry leaves the indexes 0 to 2 as they were, which the two calls to take
  // below depend on.
  session_remove_path(&session, 3);
  take(1, 1);
  take(2, 3);
  frame();
  EXPECT_EQ(row_of("C:\\Fotos\\playa.jpg"), (Strings{"C:\\Fotos\\playa.jpg", "2 kB", "X"}));
  // The bytes are a check mark in UTF-8, shown for a file taken once. From the second time on it
  // is the count and a multiplication sign, as in the next row.
  EXPECT_EQ(row_of("C:\\Fotos\\río.jpg"), (Strings{"C:\\Fotos\\río.jpg", "\xE2\x9C\x93", "2 kB", "X"}));
  EXPECT_EQ(row_of("C:\\docs\\informe.pdf"), (Strings{"C:\\docs\\informe.pdf", "3\xC3\x97", "2 kB", "X"}));
  EXPECT_FALSE(shows("C:\\docs\\viejo.txt"));
  // A reader hears the marks in words, between the name and the size; the X still names the file alone.
  AccessTree tree;
  access_tree_build(&tree, nk_ferry_controls_of(&ctx), text);
  Strings names;
  for (int i = 0; i < tree.count; i++) names.push_back(tree.items[i].name);
  for (const char* heard :
       {"playa.jpg, 2 kB", "río.jpg, taken once, 2 kB", "informe.pdf, taken 3 times, 2 kB", "Remove informe.pdf"})
    EXPECT_NE(std::find(names.begin(), names.end(), heard), names.end()) << heard << testing::PrintToString(names);
  EXPECT_TRUE(shows(text->list_qr_button)) << "the list shows until its button is pressed again";
  ASSERT_TRUE(click(text->list_qr_button));
  EXPECT_FALSE(shows("C:\\Fotos\\playa.jpg"));
  // Four paths were added and one removed: the button counts the files still listed, not the slots
  // used.
  EXPECT_TRUE(shows("Files (3)"));
}

TEST_F(ServingListTest, AnXTakesTheFileOutOfTheShareKeepingItsIndexAndTheLineSaysSo) {
  serve({"C:\\a\\uno.txt", "C:\\a\\dos.pdf", "C:\\a\\tres.txt"});
  const DrawnText* dos = drawn("C:\\a\\dos.pdf");
  ASSERT_NE(dos, nullptr);
  const float y = dos->rect.y;
  // Every listed row draws the same "X", so the label alone does not say which to click. Counting
  // those drawn before the row at dos.pdf's height gives 1, after uno.txt's 0.
  int nth = 0;  // dos.pdf's X among the row's Xs
  for (const DrawnText& t : texts()) {
    if (t.text != "X") continue;
    if (t.rect.y == y) break;
    nth++;
  }
  ASSERT_TRUE(click("X", nth));
  EXPECT_EQ(session.file_count.load(), 3) << "the slot stays for the session";
  EXPECT_FALSE(session_file_listed(&session, 1));
  // The path stays readable in its slot after the removal; being listed is a separate state.
  EXPECT_EQ(std::string(session.files[1]), "C:\\a\\dos.pdf");
  EXPECT_TRUE(shows("Removed: dos.pdf"));
  frame();
  EXPECT_FALSE(shows("C:\\a\\dos.pdf"));
  // A file added after it takes a new index, never the removed one's.
  ASSERT_EQ(session_add_path(&session, "C:\\a\\cuatro.txt", 10), 0);
  frame();
  EXPECT_EQ(session.file_count.load(), 4);
  EXPECT_EQ(std::string(session.files[3]), "C:\\a\\cuatro.txt");
  EXPECT_TRUE(shows("Added: cuatro.txt"));
  EXPECT_TRUE(shows("C:\\a\\cuatro.txt"));
  ASSERT_TRUE(click(text->list_qr_button));
  // Four slots are used by now, one of them removed, which leaves three files to count.
  EXPECT_TRUE(shows("Files (3)"));
}

TEST_F(ServingListTest, TheLineTellsWhatADropTheDialogOrAHandOverAddedInTheWindowsLanguage) {
  struct Case {
    const UiText* language;
    const char* line;
  };
  for (const Case& c :
       {Case{&TEXT_EN, "2 added: foto.jpg, informe.pdf"}, Case{&TEXT_ES, "2 añadidos: foto.jpg, informe.pdf"}}) {
    SCOPED_TRACE(c.line);
    // The framework has already run SetUp for this test and will run TearDown after it, so tearing
    // down first keeps the calls paired and gives each language a session without the files of the
    // one before.
    TearDown();
    SetUp();
    // The language has to be set before serve, which looks for the button by its text.
    text = c.language;
    serve({"C:\\x\\antes.txt"});
    EXPECT_FALSE(shows(c.line));
    // A drop and a hand-over name paths; the dialog appends its own.
    const char* named[] = {"C:\\y\\foto.jpg", "C:\\y\\informe.pdf"};
    add_named_paths(&session, named, 2);
    frame();
    EXPECT_TRUE(shows(c.line)) << testing::PrintToString(text_strings());
    fake_picker.choice = {"C:\\z\\nuevo.txt"};
    ASSERT_TRUE(click(text->add_files));
    frame();
    // The count is read after a further frame, so a click that opened the dialog again on the next
    // frame would show as 2.
    EXPECT_EQ(fake_picker.calls, 1);
    EXPECT_TRUE(shows(c.language == &TEXT_EN ? "Added: nuevo.txt" : "Añadido: nuevo.txt"))
        << testing::PrintToString(text_strings());
  }
}

TEST_F(ServingListTest, AFolderDroppedWhileServingAddsItsFilesAndALongLineEndsInAnEllipsis) {
  serve({"C:\\x\\antes.txt"});
  const std::string folder = make_temp_folder("serving-drop");
  // Written out of order on purpose of the check below: the line must name a.txt before b.txt, so
  // the order cannot come from the order of creation.
  for (const char* name : {"b.txt", "a.txt", "c-with-a-rather-long-name-that-does-not-fit.txt"})
    write_file(folder, name, "hello");
  const char* named[] = {folder.c_str()};
  add_named_paths(&session, named, 1);
  frame();
  EXPECT_EQ(session.file_count.load(), 4);
  bool told = false;
  for (const std::string& t : text_strings()) {
    // rfind with position 0 asks whether the text starts with these words. The rest is left open,
    // as where the cut falls depends on the font's widths.
    if (t.rfind("3 added: a.txt, b.txt, c-with", 0) != 0) continue;
    told = true;
    // The ellipsis is one character but three bytes in UTF-8, hence the last three bytes.
    EXPECT_EQ(t.substr(t.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(nk_ferry_text_width(&font, t.c_str(), (int)t.size()), 312);
  }
  EXPECT_TRUE(told) << testing::PrintToString(text_strings());
  EXPECT_FALSE(session.list_note.present) << "told in the list's line, not again under the QR code";
  // The list full, a drop lists nothing: the line says what was left out.
  for (int i = 4; i < MAX_FILES; i++) ASSERT_EQ(session_add_path(&session, ("C:\\f" + std::to_string(i)).c_str()), 0);
  frame();
  const char* again[] = {folder.c_str()};
  add_named_paths(&session, again, 1);
  frame();
  // The note's own words ("0 added from …, 3 left out: the list holds"), no wider than the row.
  bool said = false;
  for (const DrawnText& t : texts())
    said |= t.text.rfind("0 added from ", 0) == 0 && t.text.find("3 left out") != std::string::npos && t.rect.w <= 312;
  EXPECT_TRUE(said) << testing::PrintToString(text_strings());
  remove_temp_folder(folder);
}

TEST_F(ServingListTest, TwinsShowTheFolderTheyComeFromOnTheIdleListAndTheServingList) {
  // The first two are twins although their case differs, foto.jpg and FOTO.jpg. The third has
  // another extension and so another name.
  for (const char* path : {"C:\\Fotos\\Vacaciones\\foto.jpg", "C:\\Users\\Escritorio\\FOTO.jpg", "C:\\otro\\foto.png"})
    ASSERT_EQ(session_add_path(&session, path, 0), 0);
  frame();
  Strings idle = text_strings();
  EXPECT_EQ(std::count(idle.begin(), idle.end(), "Vacaciones"), 1) << testing::PrintToString(idle);
  EXPECT_EQ(std::count(idle.begin(), idle.end(), "Escritorio"), 1);
  EXPECT_EQ(std::count(idle.begin(), idle.end(), "otro"), 0) << "a name no other file has shows no folder";
  // A reader hears the folder with the name.
  AccessTree tree;
  access_tree_build(&tree, nk_ferry_controls_of(&ctx), text);
  Strings names;
  for (int i = 0; i < tree.count; i++) names.push_back(tree.items[i].name);
  EXPECT_NE(std::find(names.begin(), names.end(), "foto.jpg, in Vacaciones, 0 B"), names.end())
      << testing::PrintToString(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "Remove FOTO.jpg, in Escritorio"), names.end());

  // The files were added for the idle list already, so serving is switched on directly; serve
  // would add paths of its own.
  session.serving = 1;
  frame();
  ASSERT_TRUE(click("Files (3)"));
  Strings serving = text_strings();
  EXPECT_EQ(std::count(serving.begin(), serving.end(), "Vacaciones"), 1) << testing::PrintToString(serving);
  EXPECT_EQ(std::count(serving.begin(), serving.end(), "Escritorio"), 1);
  // Its twin taken out, a file is alone again.
  session_remove_path(&session, 1);
  frame();
  serving = text_strings();
  EXPECT_EQ(std::count(serving.begin(), serving.end(), "Vacaciones"), 0);
}

TEST_F(ServingListTest, TwinFolderWordsAndTakenMarks) {
  char out[LIST_WORDS_SIZE];
  struct Mark {
    int taken;
    const char* shown;
  };
  // The empty mark for 0 comes first, while out is still uninitialised: it passes if the function
  // ends the string itself.
  for (const Mark& m : {Mark{0, ""}, Mark{1, "\xE2\x9C\x93"}, Mark{2, "2\xC3\x97"}, Mark{12, "12\xC3\x97"}}) {
    taken_mark(m.taken, out, sizeof out);
    EXPECT_STREQ(out, m.shown);
  }
  add_files({"/home/ana/fotos/foto.jpg", "D:\\foto.jpg", "C:\\b\\foto.jpg\\"});
  twin_folder(&session, 0, out, sizeof out);
  EXPECT_STREQ(out, "fotos");
  twin_folder(&session, 1, out, sizeof out);
  EXPECT_STREQ(out, "D:") << "a file at a drive's root names the drive";
  // The list has three entries, so 5 is past its end. out still holds "D:" from the call before,
  // so the empty result shows that the buffer is written in this case too.
  twin_folder(&session, 5, out, sizeof out);
  EXPECT_STREQ(out, "") << "no entry there";
}

TEST_F(ServingListTest, TheSessionEndsTenSecondsAfterEveryFileWasTakenOnlyWithTheBoxTicked) {
  serve({"C:\\a\\uno.txt", "C:\\a\\dos.txt"});
  take(0, 1);
  // The two glances are taken around a single change, the second file's count, so a difference
  // between them can come from nothing else.
  const SessionGlance before = session_glance(&session);
  take(1, 1);
  const SessionGlance after = session_glance(&session);
  EXPECT_TRUE(glance_differs(&before, &after)) << "a file taken is news: a frame looks at the countdown";
  at(2000);
  EXPECT_FALSE(shows("Ending in 10 s")) << "off by default";
  tick_end_when_taken();
  frame();
  EXPECT_TRUE(shows("Ending in 10 s")) << testing::PrintToString(text_strings());
  // Both conditions, every file taken and the box ticked, are met at this time, and the ten
  // seconds run from it.
  const int64_t start = network.now_ms;
  // The frame loop is told when the line moves next, so frames keep coming while it runs.
  EXPECT_EQ(screen_next_change_ms(&network, nullptr, start), start + 1000);
  at(start + 3000);
  EXPECT_TRUE(shows("Ending in 7 s"));
  // The next change falls on a whole second of the countdown, not a second after the time asked
  // about: 3500 ms in, it is at 4000.
  EXPECT_EQ(screen_next_change_ms(&network, nullptr, start + 3500), start + 4000);
  // The seconds left are rounded up: 1 ms remains and the line says 1 s, so it never reads 0 while
  // the session still runs.
  at(start + 9999);
  EXPECT_TRUE(shows("Ending in 1 s"));
  EXPECT_EQ(session.running.load(), 1);
  EXPECT_EQ(screen_next_change_ms(&network, nullptr, start + 9999), start + 10000);
  at(start + 10000);
  EXPECT_EQ(session.running.load(), 0) << "ended as END SESSION ends it";
}

TEST_F(ServingListTest, UntickingAddingAFileOrAFileNotTakenStopsTheCountdown) {
  struct Case {
    const char* name;
    // The lambdas reach the fixture through a pointer to ServingListTest, where protected members
    // of the base are out of reach for the test's own derived class. That is why click, session
    // and text are made public above.
    std::function<void(ServingListTest*)> meanwhile;
  };
  const Case cases[] = {
      {"unticked", [](ServingListTest* t) { ASSERT_TRUE(t->click(t->text->end_when_taken)); }},
      {"a file added", [](ServingListTest* t) { ASSERT_EQ(session_add_path(&t->session, "C:\\a\\tres.txt", 1), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    serve({"C:\\a\\uno.txt", "C:\\a\\dos.txt"});
    // Two downloads of one file do not stand in for the other: each file needs its own count above
    // zero.
    take(0, 2);
    tick_end_when_taken();
    at(2000);
    EXPECT_FALSE(shows("Ending in 10 s")) << "one file not taken yet";
    take(1, 1);
    at(3000);
    EXPECT_TRUE(shows("Ending in 10 s"));
    at(8000);
    c.meanwhile(this);
    // The countdown began at 3000. Had it gone on, 4900 ms would be left at 8100, rounded up to 5
    // s, so that is the text that must be missing.
    at(8100);
    EXPECT_FALSE(shows("Ending in 5 s"));
    EXPECT_TRUE(shows(text->ready_title));
    // With no countdown the next change is the hint's, counted from when serving began.
    EXPECT_EQ(screen_next_change_ms(&network, nullptr, 8100), network.serving_since_ms + network.times.hint_after_ms);
    // Far past 13000, when the countdown would have ended the session.
    at(60000);
    EXPECT_EQ(session.running.load(), 1);
  }
}

TEST_F(ServingListTest, TabReachesTheListsButtonEveryXAddFilesAndTheCheckBox) {
  serve({"C:\\a\\uno.txt", "C:\\a\\dos.txt"});
  // The click on the list's button left the focus there, without its ring.
  Strings seen;
  // Seven steps make a full round: six controls after the list's button, then that button again,
  // which shows that the focus wraps.
  for (int i = 0; i < 7; i++) {
    frame(tab);
    seen.push_back(focused());
  }
  EXPECT_EQ(seen,
            (Strings{"X", "X", "ADD FILES", text->end_when_taken, "END SESSION", text->receive_from_phone, "QR code"}));
  // And a reader hears each of them for what it does.
  AccessTree tree;
  access_tree_build(&tree, nk_ferry_controls_of(&ctx), text);
  Strings names;
  // Items that cannot take the focus are left out, so the names can be compared with the round of
  // tabs above.
  for (int i = 0; i < tree.count; i++)
    if (tree.items[i].state & ACCESS_FOCUSABLE) names.push_back(tree.items[i].name);
  EXPECT_EQ(names, (Strings{"QR code", "Remove uno.txt", "Remove dos.txt", "ADD FILES", text->end_when_taken,
                            "END SESSION", "Receive files from the phone"}));
  // Back from the list's button: the phone's button, END SESSION, then the check box.
  for (int i = 0; i < 3; i++) frame(shift_tab);
  ASSERT_EQ(focused(), text->end_when_taken);
  frame(space);
  // END SESSION is the check box's neighbour in the round, so a space that went to the wrong
  // control would show here.
  EXPECT_EQ(session.running.load(), 1);
  EXPECT_TRUE(network.list.end_when_taken) << "a space ticks the box in focus";
}

}  // namespace
