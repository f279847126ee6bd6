/*
 * Stands in for the window around the real screens: fakes replace the file picker, folder opening,
 * links and the Send to box, recording what was asked in globals that SetUp resets before each
 * test. A test feeds input through frame, which builds the current screen into the toolkit's
 * command list. The text readers and click then work from that list, so they need a frame drawn
 * first and describe the latest one only.
 */
#include "tests/unit/ui/screen_fixture.h"

#include "server/listener.h"
#include "tests/unit/test_support.h"
#include "ui/file_picker.h"
#include "ui/open_folder.h"
#include "ui/window_scale.h"

FakePicker fake_picker;
std::vector<std::string> opened_folders;

// Counts the call even when the choice is empty. The first refused path ends the loop, so later
// ones are not tried.
void pick_files(ShareSession* session) {
  fake_picker.calls++;
  for (const std::string& path : fake_picker.choice)
    if (session_add_path(session, path.c_str()) != 0) break;  // the list takes no more
}

void open_folder(const char* utf8_path) { opened_folders.push_back(utf8_path); }

FakeSendTo fake_send_to;
std::vector<std::string> opened_links;
bool open_link_fails;

bool open_web_link(const char* url) {
  opened_links.push_back(url);
  return !open_link_fails;
}

// On failure `listed` keeps its previous value and only `failed` changes; a later success clears
// `failed` again.
void send_to_change(SendToBox* box, bool listed) {
  fake_send_to.asked.push_back(listed);
  box->failed = fake_send_to.fails;
  if (!fake_send_to.fails) box->listed = listed;
}

void ScreenTest::SetUp() {
  fake_picker = FakePicker{{}, 0};
  opened_folders.clear();
  fake_send_to = FakeSendTo{{}, false};
  opened_links.clear();
  open_link_fails = false;
  ToolkitTest::SetUp();
  window_style_apply(&ctx);
  session_clear(&session);
  ASSERT_EQ(session_alloc_files(&session), 0);
  session.running.store(1);
  // What the entry gives every session: a key, and a folder whose Downloads exists.
  snprintf(session.receive_key, sizeof session.receive_key, "%s", FIXTURE_RECEIVE_KEY);
  downloads = make_temp_folder("screens");
  snprintf(session.upload_folder, sizeof session.upload_folder, "%s/FerryLink", downloads.c_str());
  snprintf(url, sizeof url, "http://10.1.2.3:9877");
  network_status_init(&network);
}

void ScreenTest::TearDown() {
  // The server stops before the list it serves is freed.
  if (session.serving) stop_server(&session);
  session_free_files(&session);
  if (rows) message_rows_free(rows);
  delete rows;
  remove_temp_folder(downloads);
  rows = nullptr;  // a test may tear down and set up again within itself
  ToolkitTest::TearDown();
}

void ScreenTest::frame(const std::function<void(nk_context*)>& input) {
  begin_input(input);
  build_frame(&ctx, &session, text, url, host, scale, &qr, &network, &send_to, rows);
}

// Acts on the text of the last frame. With nth = 1 the first match is skipped, bringing nth to 0,
// and the second is clicked; other labels leave nth alone. Press and release need separate frames,
// and the release frame's commands are what remains to read afterwards.
bool ScreenTest::click(const std::string& label, int nth) {
  for (const DrawnText& t : texts()) {
    if (t.text != label || nth-- > 0) continue;
    const int x = (int)(t.rect.x + t.rect.w / 2);
    const int y = (int)(t.rect.y + t.rect.h / 2);
    frame([&](nk_context* c) { press(c, x, y); });
    frame([&](nk_context* c) { release(c, x, y); });
    return true;
  }
  return false;
}

// Font and style change together, or text would not fit its rows: 1.5 gives a font 21 high.
// Nothing is redrawn until the next frame.
void ScreenTest::use_scale(float s) {
  scale = s;
  font.height = (float)scaled_px(WINDOW_FONT_HEIGHT, s);
  set_window_style(&ctx, s);
}

void ScreenTest::add_files(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) ASSERT_EQ(session_add_path(&session, p.c_str()), 0);
}

std::vector<DrawnText> ScreenTest::texts() {
  std::vector<DrawnText> out;
  for (const nk_command* c = nk__begin(&ctx); c; c = nk__next(&ctx, c)) {
    if (c->type != NK_COMMAND_TEXT) continue;
    auto* t = (const nk_command_text*)c;
    out.push_back(DrawnText{std::string(t->string, (size_t)t->length),
                            nk_rect((float)t->x, (float)t->y, (float)t->w, (float)t->h)});
  }
  return out;
}

std::vector<std::string> ScreenTest::text_strings() {
  std::vector<std::string> out;
  for (const DrawnText& t : texts()) out.push_back(t.text);
  return out;
}

std::vector<std::string> ScreenTest::files() {
  std::vector<std::string> out;
  for (int i = 0; i < session.file_count; i++) out.push_back(session.files[i]);
  return out;
}

std::string ScreenTest::files_button() {
  char label[64];
  snprintf(label, sizeof label, text->list_files_button, session_listed_count(&session));
  return label;
}

// texts() returns copies, so the match is kept in a static. A later successful call overwrites it,
// even through a pointer already held: copy the value to compare two labels.
const DrawnText* ScreenTest::drawn(const std::string& label) {
  static DrawnText found;
  for (const DrawnText& t : texts())
    if (t.text == label) return &(found = t);
  return nullptr;
}

// Finds the ring by its red, green and blue, then returns the first text whose centre point lies
// inside it. Without a match `at` is left untouched.
std::string ScreenTest::focused(DrawnText* at) {
  const nk_color ring = ctx.style.ferry_focus.ring;
  for (const nk_command* c : of_type(NK_COMMAND_RECT)) {
    auto* r = (const nk_command_rect*)c;
    if (r->color.r != ring.r || r->color.g != ring.g || r->color.b != ring.b) continue;
    for (const DrawnText& t : texts()) {
      const float cx = t.rect.x + t.rect.w / 2, cy = t.rect.y + FONT_PX / 2;
      if (cx < r->x || cx >= r->x + r->w || cy < r->y || cy >= r->y + r->h) continue;
      if (at) *at = t;
      return t.text;
    }
  }
  return "";
}
