// Receiving files from the phone on the serving screen: the check box under END SESSION, OPEN
// FOLDER once a file has arrived, and the status row while files arrive.
#include <string>
#include <vector>

#include "tests/unit/ui/screen_fixture.h"

namespace {
using Strings = std::vector<std::string>;

const nk_color BUTTON_NORMAL = nk_rgb(50, 50, 50);
const nk_color CHECK_OUTLINE = nk_rgb(175, 175, 175);
const Box END_SESSION_BOX = {4, 360, 312, 45};
const int RECEIVE_ROW_TOP = 409, RECEIVE_ROW_BOTTOM = 446;  // under END SESSION, above the padding

class ReceiveTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    session.serving = 1;
  }

  // The check box's square, ticked or not, hovered or not: there is one on the serving screen.
  std::vector<Box> squares() {
    std::vector<Box> out = filled(WINDOW_ACCENT);
    for (const Box& b : filled(WINDOW_ACCENT_HOVER)) out.push_back(b);
    for (const nk_command* c : of_type(NK_COMMAND_RECT)) {
      auto* r = (const nk_command_rect*)c;
      if (r->color.r == CHECK_OUTLINE.r && r->w == FONT_PX && r->h == FONT_PX)
        out.push_back(Box{(float)r->x, (float)r->y, (float)r->w, (float)r->h});
    }
    return out;
  }
  // Whether the square is ticked: filled in the accent with the white tick over it.
  bool marked() {
    const std::vector<Box> square = squares();
    if (square.size() != 1 || filled(WINDOW_ACCENT).size() + filled(WINDOW_ACCENT_HOVER).size() != 1) return false;
    const std::vector<const nk_command*> ticks = of_type(NK_COMMAND_POLYLINE);
    if (ticks.size() != 1) return false;
    auto* tick = (const nk_command_polyline*)ticks[0];
    return tick->color.r == 255 && tick->color.g == 255 && tick->points[0].x > square[0].x &&
           tick->points[2].x < square[0].x + square[0].w;
  }
  // Everything the frame drew lies inside the window.
  void expect_inside_window() {
    for (const nk_command* c = nk__begin(&ctx); c; c = nk__next(&ctx, c)) {
      if (c->type == NK_COMMAND_RECT_FILLED) {
        auto* r = (const nk_command_rect_filled*)c;
        EXPECT_TRUE(r->x >= 0 && r->y >= 0 && r->x + r->w <= WINDOW_WIDTH && r->y + r->h <= WINDOW_HEIGHT)
            << Box{(float)r->x, (float)r->y, (float)r->w, (float)r->h};
      } else if (c->type == NK_COMMAND_TEXT) {
        auto* t = (const nk_command_text*)c;
        EXPECT_TRUE(t->x >= 0 && t->y >= 0 && t->x + t->w <= WINDOW_WIDTH && t->y + t->h <= WINDOW_HEIGHT) << t->string;
      }
    }
  }
  void arrived(int32_t count) { session.transfers.uploads_completed.store(count); }
};
}  // namespace

TEST_F(ReceiveTest, TheCheckBoxUnderEndSessionShowsAndFlipsTheReceivingSwitch) {
  for (const UiText* language : {&TEXT_ES, &TEXT_EN}) {
    for (int32_t start : {1, 0}) {
      SCOPED_TRACE(std::string(language->receive_from_phone) + (start ? " on" : " off"));
      text = language;
      session.receiving.store(start);
      frame();
      // While receiving, the address carries the key.
      const std::string address = start ? std::string(url) + "/r/" + FIXTURE_RECEIVE_KEY : std::string(url);
      EXPECT_EQ(text_strings(), (Strings{language->ready_title, files_button(), address, language->end_session,
                                         language->receive_from_phone}));
      EXPECT_EQ(filled(BUTTON_NORMAL), (std::vector<Box>{FILES_BUTTON_BOX, END_SESSION_BOX}));
      const std::vector<Box> square = squares();
      ASSERT_EQ(square.size(), 1u);
      EXPECT_EQ(square[0].x, 4);
      EXPECT_GE(square[0].y, RECEIVE_ROW_TOP);
      EXPECT_LE(square[0].y + square[0].h, RECEIVE_ROW_BOTTOM);
      EXPECT_EQ(marked(), start == 1);
      expect_inside_window();

      // A click on the label flips the switch the server reads, and the next frame shows it.
      ASSERT_TRUE(click(language->receive_from_phone));
      EXPECT_EQ(session.receiving.load(), 1 - start);
      EXPECT_EQ(marked(), start == 0);
      ASSERT_TRUE(click(language->receive_from_phone));
      EXPECT_EQ(session.receiving.load(), start);
      EXPECT_EQ(session.running.load(), 1);
      EXPECT_TRUE(opened_folders.empty());
    }
  }
}

TEST_F(ReceiveTest, TheSwitchTurnedOffElsewhereShowsInTheNextFrame) {
  session.receiving.store(1);
  frame();
  EXPECT_TRUE(marked());
  session.receiving.store(0);
  frame();
  EXPECT_FALSE(marked());
}

TEST_F(ReceiveTest, OpenFolderComesBesideTheCheckBoxOnceAFileHasArrivedAndOpensTheUploadFolder) {
  for (const UiText* language : {&TEXT_ES, &TEXT_EN}) {
    SCOPED_TRACE(language->open_folder);
    text = language;
    opened_folders.clear();
    session.receiving.store(1);
    arrived(0);
    frame();
    EXPECT_EQ(drawn(language->open_folder), nullptr) << "before any file arrived";

    arrived(1);
    frame();
    const DrawnText* open = drawn(language->open_folder);
    ASSERT_NE(open, nullptr);
    // END SESSION where it was, OPEN FOLDER at the right end of the row under it.
    const std::vector<Box> buttons = filled(BUTTON_NORMAL);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0], FILES_BUTTON_BOX);
    EXPECT_EQ(buttons[1], END_SESSION_BOX);
    const Box folder_button = buttons[2];
    EXPECT_EQ(folder_button.x + folder_button.w, 316);
    EXPECT_EQ(folder_button.y, RECEIVE_ROW_TOP);
    EXPECT_EQ(folder_button.y + folder_button.h, RECEIVE_ROW_BOTTOM);
    // Its label whole inside it, and the check box's square and label left of it.
    EXPECT_GE(open->rect.x, folder_button.x);
    EXPECT_LE(open->rect.x + open->rect.w, folder_button.x + folder_button.w);
    EXPECT_EQ(open->rect.w, (float)strlen(language->open_folder) * GLYPH_PX);
    ASSERT_EQ(squares().size(), 1u);
    EXPECT_EQ(squares()[0].x, 4);
    EXPECT_TRUE(marked());
    const DrawnText* check_label = nullptr;
    for (const DrawnText& t : texts())
      if (t.rect.y >= RECEIVE_ROW_TOP && t.text != language->open_folder) check_label = drawn(t.text);
    ASSERT_NE(check_label, nullptr);
    EXPECT_EQ(std::string(language->receive_from_phone).compare(0, check_label->text.size(), check_label->text), 0);
    EXPECT_LE(check_label->rect.x + check_label->rect.w, folder_button.x);
    // At 7 px a byte the English label fits beside the button, and stays whole; the Spanish one
    // does not, and gives way to the button's.
    if (language == &TEXT_EN) {
      EXPECT_EQ(check_label->text, language->receive_from_phone);
    }
    expect_inside_window();

    ASSERT_TRUE(click(language->open_folder));
    EXPECT_EQ(opened_folders, Strings{session.upload_folder});
    EXPECT_EQ(session.receiving.load(), 1) << "the button is not the check box";
    EXPECT_EQ(session.running.load(), 1);

    // The check box still works beside it, and the button stays once receiving is off.
    const Box square = squares()[0];
    frame([&](nk_context* c) { press(c, square.x + 5, square.y + 5); });
    EXPECT_EQ(session.receiving.load(), 0);
    frame([&](nk_context* c) { release(c, square.x + 5, square.y + 5); });
    EXPECT_NE(drawn(language->open_folder), nullptr);
    EXPECT_EQ(opened_folders.size(), 1u);
  }
}

TEST_F(ReceiveTest, StatusRowTellsWhatArrivesAndWhatArrived) {
  add_files({"C:\\fotos\\playa.jpg"});
  struct Case {
    const UiText* language;
    int32_t active;
    int64_t received, total;
    int32_t arrived;
    int32_t downloads_done;
    const char* name;  // of the latest upload that began
    std::string expected;
  } cases[] = {
      {&TEXT_ES, 1, 45, 100, 0, 0, "foto.jpg", "Recibiendo foto.jpg · 45 %"},
      {&TEXT_EN, 1, 45, 100, 0, 0, "foto.jpg", "Receiving foto.jpg · 45%"},
      {&TEXT_ES, 2, 90, 200, 1, 0, "foto.jpg", "Recibiendo 2 archivos · 45 %"},
      {&TEXT_EN, 2, 90, 200, 1, 0, "foto.jpg", "Receiving 2 files · 45%"},
      {&TEXT_ES, 0, 0, 0, 1, 0, "foto.jpg", "1 archivo recibido"},
      {&TEXT_EN, 0, 0, 0, 1, 0, "foto.jpg", "1 file received"},
      {&TEXT_ES, 0, 0, 0, 2, 0, "foto.jpg", "2 archivos recibidos"},
      {&TEXT_EN, 0, 0, 0, 2, 0, "foto.jpg", "2 files received"},
      {&TEXT_ES, 0, 0, 0, 1, 1, "foto.jpg", "1 descarga completada · 1 archivo recibido"},
      // Too wide for the row at 7 px a byte: cut at its end, as a line without a name is.
      {&TEXT_ES, 0, 0, 0, 2, 3, "foto.jpg", "3 descargas completadas · 2 archivos recibi"},
      {&TEXT_EN, 0, 0, 0, 2, 1, "foto.jpg", "1 download complete · 2 files received"},
      // 7 px a byte: 44 bytes fit the 312 px row, and "Receiving ", "…" and " · 45%" leave 24
      // of them to the name.
      {&TEXT_EN, 1, 45, 100, 0, 0, "vacaciones en la montaña ñoño.jpg", "Receiving vacaciones en la montañ… · 45%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    text = c.language;
    transfers_clear(&session.transfers);
    session.transfers.uploads_active.store(c.active);
    session.transfers.upload_received.store(c.received);
    session.transfers.upload_total.store(c.total);
    session.transfers.uploads_completed.store(c.arrived);
    session.transfers.files[0].completed.store(c.downloads_done);
    shared_name_store(&session.transfers.upload_name, c.name);
    frame();
    const Strings shown = text_strings();
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown[0], c.language->ready_title);
    EXPECT_EQ(shown[2], c.expected);
    EXPECT_EQ(shown[3], c.language->end_session);
    EXPECT_LE(texts()[2].rect.w, WINDOW_WIDTH - 8);
    EXPECT_EQ(filled(BUTTON_NORMAL)[1], END_SESSION_BOX);
    expect_inside_window();
  }
}
