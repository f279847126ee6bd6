// The idle and serving screens driven through the toolkit's input, as the frame loop runs them.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/ui/screen_fixture.h"

namespace {
using Strings = std::vector<std::string>;

const nk_color SCROLL_CURSOR = nk_rgb(100, 100, 100);
const nk_color QR_WHITE = nk_rgb(255, 255, 255);
const nk_color QR_BLACK = nk_rgb(0, 0, 0);

const nk_color BUTTON_NORMAL = nk_rgb(50, 50, 50);
}  // namespace

TEST_F(ScreenTest, EmptyListShowsHeadingAddFilesTheCentredHintReceiveFilesAndTheSendToBox) {
  for (const UiText* language : {&TEXT_EN, &TEXT_ES}) {
    text = language;
    frame();
    EXPECT_EQ(text_strings(), (Strings{"FERRYLINK", language->add_files, language->drop_hint, language->receive_files,
                                       language->send_to_menu}));
    // ADD FILES, then RECEIVE FILES in the row under the hint's.
    EXPECT_EQ(filled(nk_rgb(50, 50, 50)), (std::vector<Box>{{4, 48, 312, 45}, {4, 251, 312, 45}}));
  }
  // The hint is centred across the window and in its 150-high row below ADD FILES (48 to 93).
  const DrawnText hint = texts()[2];
  EXPECT_NEAR(hint.rect.x + hint.rect.w / 2, WINDOW_WIDTH / 2, 1);
  EXPECT_NEAR(hint.rect.y + FONT_PX / 2, 97 + 150 / 2, 1);
  EXPECT_EQ(hint.rect.x, (int)(4 + (312 - hint.text.size() * GLYPH_PX) / 2));
  EXPECT_EQ(hint.rect.y, (int)(97 + 150 / 2 - FONT_PX / 2));
}

TEST_F(ScreenTest, AddFilesListsThePickedFilesInTheSameFrameAndLetsGoOfTheButton) {
  fake_picker.choice = {"C:\\docs\\a.txt", "C:\\docs\\b.txt"};
  frame();
  // A double-click's second press arrives with the double-click button down as well.
  frame([](nk_context* c) {
    press(c, 160, 70);
    nk_input_button(c, NK_BUTTON_DOUBLE, 160, 70, 1);
  });
  EXPECT_EQ(fake_picker.calls, 1);
  EXPECT_EQ(files(), (Strings{"C:\\docs\\a.txt", "C:\\docs\\b.txt"}));
  const Strings drawn = text_strings();
  EXPECT_EQ(drawn.front(), "FERRYLINK");
  EXPECT_EQ(drawn[2], "C:\\docs\\a.txt");
  EXPECT_EQ(drawn.back(), "GENERATE QR");
  // The dialog swallowed the button-up: the toolkit must not go on believing the button is held,
  // or the next press would be read as a drag of the held button.
  EXPECT_FALSE(ctx.input.mouse.buttons[NK_BUTTON_LEFT].down);
  EXPECT_FALSE(ctx.input.mouse.buttons[NK_BUTTON_DOUBLE].down);
  frame([](nk_context* c) { press(c, 160, 70); });
  EXPECT_EQ(fake_picker.calls, 2);
  EXPECT_EQ(session.file_count, 4);
}

TEST_F(ScreenTest, RemovingTheSecondOfFiveKeepsTheOrderAndLaysOutEveryRowInThatFrame) {
  add_files({"aaa", "bbb", "ccc", "ddd", "eee"});
  frame();
  EXPECT_EQ(filled(BUTTON_NORMAL).size(), 1u + 5 + 1) << "ADD FILES, five X, GENERATE QR";
  const DrawnText* bbb = drawn("bbb");
  ASSERT_NE(bbb, nullptr);
  const int x_button_y = (int)bbb->rect.y + 5;

  frame([&](nk_context* c) { press(c, 280, x_button_y); });
  EXPECT_EQ(files(), (Strings{"aaa", "ccc", "ddd", "eee"}));
  // In the same frame ccc, now in bbb's slot, is drawn right after bbb's row...
  Strings shown = text_strings();
  auto at = std::find(shown.begin(), shown.end(), "bbb");
  ASSERT_NE(at, shown.end());
  ASSERT_GE(shown.end() - at, 3);
  EXPECT_EQ(at[1], "X");
  EXPECT_EQ(at[2], "ccc");
  // ...and the rows below it too: five rows, as before the click.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "X"), 5);

  frame([&](nk_context* c) { release(c, 280, x_button_y); });
  shown = text_strings();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "X"), 4) << "four rows from now on";
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "bbb"), 0);
}

TEST_F(ScreenTest, RemovingTheOnlyEntryShowsTheHintFromTheNextFrame) {
  add_files({"C:\\only.txt"});
  frame();
  ASSERT_TRUE(click("X"));
  EXPECT_EQ(session.file_count, 0);
  frame();
  EXPECT_EQ(text_strings(),
            (Strings{"FERRYLINK", "ADD FILES", "DRAG YOUR FILES HERE", "RECEIVE FILES", TEXT_EN.send_to_menu}));
}

TEST_F(ScreenTest, EndSessionClearsRunningAfterBuildingItsWholeFrame) {
  session.serving = 1;
  frame();
  const Strings shown = text_strings();
  EXPECT_EQ(shown, (Strings{"SERVER READY", "Files (0)", "http://10.1.2.3:9877", "END SESSION",
                            "Receive files from the phone"}));
  const size_t white = filled(QR_WHITE).size();
  const size_t black = filled(QR_BLACK).size();
  ASSERT_EQ(white, 1u);
  ASSERT_GT(black, 100u);
  EXPECT_EQ(session.running.load(), 1);

  const DrawnText button = texts()[3];
  frame([&](nk_context* c) { press(c, (int)(button.rect.x + 5), (int)(button.rect.y + 5)); });
  EXPECT_EQ(session.running.load(), 0);
  // The frame in which the button was clicked is complete, ready to be shown.
  EXPECT_EQ(text_strings(), shown);
  EXPECT_EQ(filled(QR_WHITE).size(), white);
  EXPECT_EQ(filled(QR_BLACK).size(), black);
}

namespace {
const Box END_SESSION_BOX = {4, 360, 312, 45};  // where it has always been: e2e_window.py clicks it there
const std::vector<Box> SERVING_BUTTONS = {FILES_BUTTON_BOX, END_SESSION_BOX};
const float STATUS_ROW_TOP = 272;  // under the QR code's row (38 + 230 + 4)
const float STATUS_ROW_HEIGHT = 40;

// The counters the server thread keeps for one file of the list.
struct FileCounters {
  int file;
  int32_t active;
  int64_t sent;
  int64_t total;
  int32_t completed;
};

void set_counters(ShareSession* session, const std::vector<FileCounters>& files, int64_t bytes_per_second) {
  transfers_clear(&session->transfers);
  for (const FileCounters& f : files) {
    FileTransfers& t = session->transfers.files[f.file];
    t.active.store(f.active);
    t.active_sent.store(f.sent);
    t.active_total.store(f.total);
    t.completed.store(f.completed);
  }
  session->transfers.bytes_per_second.store(bytes_per_second);
}
}  // namespace

TEST_F(ScreenTest, StatusRowTellsWhatIsSentInTheWindowsLanguageAndEndSessionStaysPut) {
  add_files({"C:\\fotos\\foto.jpg", "/home/ana/vídeo.mp4", "C:\\docs\\informe.pdf"});
  session.serving = 1;
  const int64_t FAST = 12345678, SLOW = 850400;
  struct Case {
    const UiText* language;
    std::vector<FileCounters> files;
    int64_t bytes_per_second;
    std::string expected;
  } cases[] = {
      // Before anything was sent, the address to type.
      {&TEXT_ES, {}, 0, "http://10.1.2.3:9877"},
      {&TEXT_EN, {}, FAST, "http://10.1.2.3:9877"},  // a rate alone, with nothing running or done, tells nothing
      {&TEXT_ES, {{0, 1, 45, 100, 0}}, FAST, "Enviando foto.jpg · 45 % · 12,3 MB/s"},
      {&TEXT_EN, {{0, 1, 45, 100, 0}}, FAST, "Sending foto.jpg · 45% · 12.3 MB/s"},
      // A running download is told over completed ones; the name comes from a Unix path too.
      {&TEXT_ES, {{0, 0, 0, 0, 2}, {1, 1, 859, 1000, 0}}, SLOW, "Enviando vídeo.mp4 · 85 % · 850 kB/s"},
      {&TEXT_EN, {{2, 1, 0, 0, 0}}, 0, "Sending informe.pdf · 100% · 0 kB/s"},  // an empty file
      // Two files at once, or two phones on one file: combined percent.
      {&TEXT_ES, {{0, 1, 30, 100, 0}, {2, 1, 60, 100, 1}}, FAST, "Enviando 2 descargas · 45 % · 12,3 MB/s"},
      {&TEXT_EN, {{1, 2, 90, 200, 0}}, FAST, "Sending 2 downloads · 45% · 12.3 MB/s"},
      {&TEXT_ES, {{0, 0, 0, 0, 2}, {2, 0, 0, 0, 1}}, FAST, "3 descargas completadas"},
      {&TEXT_EN, {{0, 0, 0, 0, 2}, {2, 0, 0, 0, 1}}, 0, "3 downloads complete"},
      {&TEXT_ES, {{1, 0, 0, 0, 1}}, 0, "1 descarga completada"},
      {&TEXT_EN, {{1, 0, 0, 0, 1}}, 0, "1 download complete"},
  };
  for (const Case& c : cases) {
    text = c.language;
    set_counters(&session, c.files, c.bytes_per_second);
    frame();
    const std::string files = c.language == &TEXT_EN ? "Files (3)" : "Archivos (3)";
    const Strings expected = {c.language->ready_title, files, c.expected, c.language->end_session,
                              c.language->receive_from_phone};
    EXPECT_EQ(text_strings(), expected);
    EXPECT_EQ(filled(BUTTON_NORMAL), SERVING_BUTTONS) << c.expected;
    const DrawnText status = texts()[2];
    EXPECT_NEAR(status.rect.x + status.rect.w / 2, WINDOW_WIDTH / 2, 1) << c.expected;
    EXPECT_NEAR(status.rect.y + FONT_PX / 2, STATUS_ROW_TOP + STATUS_ROW_HEIGHT / 2, 1) << c.expected;
  }
}

TEST_F(ScreenTest, StatusRowTellsWhatTheCommandLinesFolderLeftOutUntilThereIsATransferToTell) {
  add_files({"C:\\Fotos\\a.jpg"});
  session.serving = 1;
  session.list_note = ListNote{true, 32, 8, ""};  // 40 paths on the command line
  frame();
  Strings shown = text_strings();
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[2], "http://10.1.2.3:9877") << "the address to type first";
  EXPECT_EQ(shown[3], "32 added, 8 left out: the list holds 32");
  EXPECT_EQ(filled(BUTTON_NORMAL), SERVING_BUTTONS);
  set_counters(&session, {{0, 1, 45, 100, 0}}, 12345678);
  frame();
  shown = text_strings();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[2], "Sending a.jpg · 45% · 12.3 MB/s");
}

TEST_F(ScreenTest, StatusRowShortensALongNameAtAWholeCharacterAndKeepsPercentAndSpeed) {
  // With 7 px a byte, 44 bytes fit the 312 px row: 9 for "Enviando ", 3 for "…" and 21 for the
  // percent and speed leave 11 for the name, which would cut its second "ñ" in half.
  add_files({"D:\\fotos\\€uro ñoño €€€ vacaciones.jpg"});
  session.serving = 1;
  text = &TEXT_ES;
  set_counters(&session, {{0, 1, 45, 100, 0}}, 12345678);
  frame();
  const Strings shown = text_strings();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[2], "Enviando €uro ño… · 45 % · 12,3 MB/s");
  EXPECT_LE(texts()[2].rect.w, WINDOW_WIDTH - 8);
  EXPECT_EQ(filled(BUTTON_NORMAL), SERVING_BUTTONS);
}

// A name with a right-to-left override cannot show as another extension: the idle list and the
// line that tells what is sent both show the override as a mark.
TEST_F(ScreenTest, ANameShowsItsInvisibleCharactersAsMarksInTheListAndTheStatusRow) {
  add_files({"C:\\f\\x\u202Egpj.exe"});
  frame();
  const Strings idle = text_strings();
  EXPECT_NE(std::find(idle.begin(), idle.end(), "C:\\f\\x<U+202E>gpj.exe"), idle.end());
  session.serving = 1;
  set_counters(&session, {{0, 1, 45, 100, 0}}, 12345678);
  frame();
  const Strings shown = text_strings();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[2].rfind("Sending x<U+202E>gpj", 0), 0u) << shown[2];
  for (const std::string& line : shown) EXPECT_EQ(line.find("\u202E"), std::string::npos) << line;
}

namespace {
// The list box's border: the only outline without rounding on the idle screen.
std::vector<Box> list_borders(const std::vector<const nk_command*>& rects) {
  std::vector<Box> borders;
  for (const nk_command* c : rects) {
    auto* r = (const nk_command_rect*)c;
    if (r->rounding == 0) borders.push_back(Box{(float)r->x, (float)r->y, (float)r->w, (float)r->h});
  }
  return borders;
}
const Box LIST_BOX = {4, 97, 312, 276};         // from under ADD FILES to the note's row
const Box GENERATE_QR_BOX = {4, 401, 312, 45};  // at the foot of the window
const float NOTE_ROW_TOP = 377;
}  // namespace

TEST_F(ScreenTest, TheListBoxTakesTheFreeHeightAndShowsSevenRowsBeforeItScrolls) {
  for (int count : {1, 5, 7, 8, 32}) {
    SCOPED_TRACE(count);
    session_free_files(&session);
    ASSERT_EQ(session_alloc_files(&session), 0);
    std::vector<std::string> paths;
    for (int i = 0; i < count; i++) paths.push_back("C:\\f" + std::to_string(i) + ".txt");
    add_files(paths);
    frame();
    const std::vector<Box> buttons = filled(BUTTON_NORMAL);
    ASSERT_GE(buttons.size(), 3u);
    EXPECT_EQ(buttons.front(), (Box{4, 48, 312, 45}));
    EXPECT_EQ(buttons.back(), GENERATE_QR_BOX);
    EXPECT_EQ(list_borders(of_type(NK_COMMAND_RECT)), std::vector<Box>{LIST_BOX});
    const size_t rows_shown = buttons.size() - 2;  // an X a row, whole or in part
    const bool scrolls = !filled(SCROLL_CURSOR).empty();
    EXPECT_EQ(scrolls, count > 7);
    EXPECT_EQ(rows_shown, (size_t)std::min(count, 8)) << "the eighth shows in part, above the scrollbar's need";
    for (size_t i = 1; i + 1 < buttons.size(); i++) {
      EXPECT_EQ(buttons[i].x, 9 + 185 + 4 + 64 + 4) << "the X after the path's and the size's cells";
      EXPECT_EQ(buttons[i].y, 102 + 34 * (float)(i - 1)) << "rows of 30 and the spacing";
    }
  }
}

TEST_F(ScreenTest, EachRowShowsTheFilesNameWholeAndItsSize) {
  const std::string deep = "C:\\Users\\someone\\Documents\\holiday\\pictures\\Fotos\\playa.jpg";
  ASSERT_EQ(session_add_path(&session, deep.c_str(), 12345678), 0);
  ASSERT_EQ(session_add_path(&session, "C:\\b.txt", 999), 0);
  ASSERT_EQ(session_add_path(&session, "C:\\missing.txt", -1), 0);
  for (const UiText* language : {&TEXT_EN, &TEXT_ES}) {
    text = language;
    frame();
    // 185 px of path: "…" and the last 23 bytes at 7 px a byte, cut at a whole character.
    const DrawnText* path = drawn("…ictures\\Fotos\\playa.jpg");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->rect.x, 9);
    const DrawnText* size = drawn(language == &TEXT_EN ? "12.3 MB" : "12,3 MB");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->rect.x + size->rect.w, 9 + 185 + 4 + 64) << "right-aligned in its cell";
    EXPECT_EQ(size->rect.y, path->rect.y);
    EXPECT_NE(drawn("C:\\b.txt"), nullptr);
    EXPECT_NE(drawn("999 B"), nullptr);
    EXPECT_NE(drawn("C:\\missing.txt"), nullptr) << "listed, with no size";
    EXPECT_EQ(text_strings().size(), 1u + 1 + 2 * 3 + 2 + 1)
        << "heading, ADD FILES, two sizes, three names and X, GENERATE QR";
  }
}

TEST_F(ScreenTest, OneWheelNotchScrollsTheListOneRow) {
  std::vector<std::string> paths;
  for (int i = 0; i < 20; i++) paths.push_back("file " + std::to_string(i));
  add_files(paths);
  auto first_shown = [&]() {
    for (const DrawnText& t : texts())
      if (t.text.rfind("file ", 0) == 0 && t.rect.y >= 98) return t;
    return DrawnText{"", nk_rect(0, 0, 0, 0)};
  };
  frame();
  const DrawnText top = first_shown();
  ASSERT_EQ(top.text, "file 0");
  auto wheel = [](float notches) {
    return [=](nk_context* c) {
      nk_input_motion(c, 100, 200);
      nk_input_scroll(c, nk_vec2(0, notches));
    };
  };
  frame(wheel(-1));
  frame();
  EXPECT_EQ(first_shown().text, "file 1");
  EXPECT_EQ(first_shown().rect.y, top.rect.y);
  frame(wheel(-3));
  frame();
  EXPECT_EQ(first_shown().text, "file 4");
  frame(wheel(2));
  frame();
  EXPECT_EQ(first_shown().text, "file 2");
}

TEST_F(ScreenTest, TheNoteLineTellsWhatTheLastAdditionLeftOutUnderTheListOrTheHint) {
  session.list_note = ListNote{true, 2, 3, ""};
  add_files({"C:\\Fotos\\a.jpg", "C:\\Fotos\\b.jpg"});
  frame();
  const DrawnText* note = drawn("2 added, 3 left out: the list holds 32");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->rect.x, 4);
  EXPECT_GE(note->rect.y, NOTE_ROW_TOP);
  EXPECT_LE(note->rect.y + FONT_PX, GENERATE_QR_BOX.y - 4);
  EXPECT_EQ(filled(BUTTON_NORMAL).back(), GENERATE_QR_BOX);

  text = &TEXT_ES;
  frame();
  EXPECT_NE(drawn("Añadidos: 2, fuera: 3 (la lista admite 32)"), nullptr);

  // A folder that gave nothing: the empty screen says so under RECEIVE FILES.
  session_free_files(&session);
  ASSERT_EQ(session_alloc_files(&session), 0);
  session.list_note = ListNote{true, 0, 0, "Vacía"};
  frame();
  const Strings shown = text_strings();
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[4], "Añadidos: 0 de Vacía");
  EXPECT_GE(texts()[4].rect.y, 296);
  EXPECT_EQ(shown.back(), TEXT_ES.send_to_menu) << "the Send to box stays under it";

  session.list_note.present = false;
  frame();
  EXPECT_EQ(text_strings().size(), 5u);
}

TEST_F(ScreenTest, ServingScreenStacksTitleQrCodeStatusRowsAndEndSessionInsideTheWindow) {
  session.serving = 1;
  frame();
  EXPECT_EQ(session.running.load(), 1) << "END SESSION not clicked";

  const DrawnText title = texts()[0];
  EXPECT_EQ(title.text, "SERVER READY");
  EXPECT_GE(title.rect.y, 4);
  EXPECT_LE(title.rect.y + FONT_PX, 38);

  EXPECT_EQ(filled(QR_WHITE), std::vector<Box>{(Box{4, 38, 312, 230})});
  // The symbol of http://10.1.2.3:9877 has 25 modules of 8 pixels: centred across, 15 pixels of
  // white above and below. Three of its corners are finder patterns, always dark.
  const std::vector<Box> black = filled(QR_BLACK);
  float left = 1e9f, top = 1e9f, right = -1, bottom = -1;
  for (const Box& b : black) {
    left = std::min(left, b.x), top = std::min(top, b.y);
    right = std::max(right, b.x + b.w), bottom = std::max(bottom, b.y + b.h);
  }
  EXPECT_EQ((Box{left, top, right - left, bottom - top}), (Box{60, 53, 200, 200}));
  for (const Box& corner : {Box{60, 53, 8, 8}, Box{252, 53, 8, 8}, Box{60, 245, 8, 8}})
    EXPECT_NE(std::find(black.begin(), black.end(), corner), black.end()) << corner;

  const std::vector<Box> buttons = filled(BUTTON_NORMAL);
  ASSERT_EQ(buttons.size(), 2u) << "the list's button beside the title, and END SESSION";
  EXPECT_EQ(buttons[0], FILES_BUTTON_BOX);
  const Box& end = buttons[1];
  EXPECT_GE(end.y, 38 + 230 + 40) << "the status rows lie between the QR code and the button";
  EXPECT_LE(end.y + end.h, WINDOW_HEIGHT);
}
