// The window's frames without a window: a toolkit context with a fixed-pitch fake font, the
// session, the window's buffers and synthetic mouse input. pick_files and open_folder are the
// fakes below.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/texts.h"
#include "tests/unit/toolkit/mouse_input.h"
#include "toolkit/nk.h"
#include "ui/screens.h"

const float GLYPH_PX = 7.0f;  // every byte is this wide
const float FONT_PX = 14.0f;

// What the fake open-file dialog "chooses": appended on each ADD FILES, as the real one would.
struct FakePicker {
  std::vector<std::string> choice;
  int calls;
};
extern FakePicker fake_picker;
// The folders OPEN FOLDER asked for, in order.
extern std::vector<std::string> opened_folders;

struct DrawnText {
  std::string text;
  struct nk_rect rect;
};

struct Box {
  int x, y, w, h;
  bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Box& b);

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One frame as the window builds it: drops the last frame's commands, feeds input, builds the
  // current screen. Its commands stay readable until the next frame.
  void frame(const std::function<void(nk_context*)>& input = nullptr);
  // A frame with the left button going down at the centre of the nth drawn `label`, then one
  // with it going up. false when the label is not drawn.
  bool click(const std::string& label, int nth = 0);
  void add_files(const std::vector<std::string>& paths);

  std::vector<DrawnText> texts();
  std::vector<std::string> text_strings();
  // Filled rectangles of one colour, in drawing order.
  std::vector<Box> filled(struct nk_color color);
  std::vector<std::string> files();

  nk_context ctx{};
  nk_user_font font{};
  ShareSession session;
  const UiText* text = &TEXT_EN;
  char url[URL_BUFFER_SIZE] = {0};
  char host[HOST_BUFFER_SIZE] = {0};
};
