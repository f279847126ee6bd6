// The window's frames without a window: the toolkit fixture's context and fake font
// (tests/unit/toolkit/toolkit_fixture.h), the session, the window's buffers and synthetic mouse
// input. pick_files, open_folder and send_to_change are the fakes below.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/texts.h"
#include "tests/unit/toolkit/toolkit_fixture.h"
#include "toolkit/nk.h"
#include "ui/screens.h"

// What the fake open-file dialog "chooses": appended on each ADD FILES, as the real one would.
struct FakePicker {
  std::vector<std::string> choice;
  int calls;
};
extern FakePicker fake_picker;
// The folders OPEN FOLDER asked for, in order.
extern std::vector<std::string> opened_folders;
// The Send to box's changes asked for, in order; each succeeds unless `fails` is set.
struct FakeSendTo {
  std::vector<bool> asked;
  bool fails;
};
extern FakeSendTo fake_send_to;
// The links OPEN asked for, in order; each opens unless open_link_fails is set.
extern std::vector<std::string> opened_links;
extern bool open_link_fails;

const char FIXTURE_RECEIVE_KEY[] = "f2f3f4f5f6";
// The serving screen's button beside the title that shows the list in place of the QR code.
const Box FILES_BUTTON_BOX = {206, 4, 110, 30};

struct DrawnText {
  std::string text;
  struct nk_rect rect;
};

class ScreenTest : public ToolkitTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One frame as the window builds it: drops the last frame's commands, feeds input, builds the
  // current screen. Its commands stay readable until the next frame. (ToolkitTest::frame builds a
  // bare window instead.)
  void frame(const std::function<void(nk_context*)>& input = nullptr);
  // A frame with the left button going down at the centre of the nth drawn `label`, then one
  // with it going up. false when the label is not drawn.
  bool click(const std::string& label, int nth = 0);
  void add_files(const std::vector<std::string>& paths);
  // Draws the following frames at `s` (ui/window_scale.h), the font as tall as the window's would be.
  void use_scale(float s);

  std::vector<DrawnText> texts();
  std::vector<std::string> text_strings();
  // The first text drawn as `label` in this frame (valid until the next call), or null.
  const DrawnText* drawn(const std::string& label);
  // The text inside the keyboard focus ring (a button's label, or a check box's), or "" without a
  // ring; `at` gets where it is drawn.
  std::string focused(DrawnText* at = nullptr);
  std::vector<std::string> files();
  // The serving screen's button that shows the list, as it reads now ("Files (3)").
  std::string files_button();

  ShareSession session;   // with FIXTURE_RECEIVE_KEY and an upload folder in `downloads`, not yet made
  std::string downloads;  // a temporary folder, removed after the test
  const UiText* text = &TEXT_EN;
  char url[URL_BUFFER_SIZE] = {0};
  char host[HOST_BUFFER_SIZE] = {0};
  float scale = 1;
  QrSymbol qr = {};
  NetworkStatus network;
  SendToBox send_to = {true, false, false};
  // The serving screen's rows of texts, drawn only when a test makes them (new MessageRows, then
  // message_rows_init); freed here.
  MessageRows* rows = nullptr;
};
