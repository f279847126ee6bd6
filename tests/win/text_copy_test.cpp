// COPY on the serving screen's phone text, through the backend's clipboard callbacks: what the
// phone sent reaches the Windows clipboard as the same text in CF_UNICODETEXT, whatever its script.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "core/message_shelf.h"
#include "tests/win/render_fixture.h"
#include "ui/file_picker.h"
#include "ui/open_folder.h"
#include "ui/screens.h"
#include "ui/window_scale.h"

// The screens' other doors: nothing here clicks them.
void pick_files(ShareSession*) {}
void open_folder(const char*) {}
void send_to_change(SendToBox*, bool) {}
bool open_web_link(const char*) { return true; }

namespace {

// What build_frame reads and updates, kept from one frame to the next so that a click can span
// several.
struct Screen {
  ShareSession session;
  MessageRows rows;
  char url[URL_BUFFER_SIZE] = "http://192.168.1.23:9877";
  char host[HOST_BUFFER_SIZE] = "";
  QrSymbol qr = {};
  NetworkStatus network;
};

// Builds one whole frame. nk_clear drops the previous frame's commands, so find_label sees only
// this one, and the input has to be given between begin and end.
void build(nk_context* ctx, Screen* s, const std::function<void(nk_context*)>& input) {
  nk_clear(ctx);
  nk_input_begin(ctx);
  // A null input arrives as an empty function, and calling that would throw.
  if (input) input(ctx);
  nk_input_end(ctx);
  build_frame(ctx, &s->session, &TEXT_EN, s->url, s->host, 1, &s->qr, &s->network, nullptr, &s->rows);
}

// The centre of the first text command drawn as `label`; false when there is none.
bool find_label(nk_context* ctx, const char* label, int* x, int* y) {
  for (const nk_command* c = nk__begin(ctx); c; c = nk__next(ctx, c)) {
    if (c->type != NK_COMMAND_TEXT) continue;
    auto* t = (const nk_command_text*)c;
    if (strcmp(t->string, label) != 0) continue;
    *x = t->x + t->w / 2;
    *y = t->y + t->h / 2;
    // x and y are written only on a match.
    return true;
  }
  return false;
}

// A clipboard that cannot be opened gives "(busy)", which no case expects, so it shows up as a
// plain mismatch. No text at all gives an empty string.
std::wstring clipboard_units() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"(busy)";
  HANDLE block = GetClipboardData(CF_UNICODETEXT);
  const wchar_t* units = block ? (const wchar_t*)GlobalLock(block) : nullptr;
  // The block may be larger than the text, so the read stops at the terminator, or at the block's
  // end if there is none.
  if (units) text.assign(units, wcsnlen(units, GlobalSize(block) / sizeof(wchar_t)));
  if (units) GlobalUnlock(block);
  CloseClipboard();
  return text;
}

}  // namespace

// Each text is put on the shelf, drawn, copied by a click and read back from the clipboard.
TEST(TextCopy, CopyPutsThePhonesWholeTextOnTheClipboardInAnyScript) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  set_window_style(f->ctx, 1);
  Screen* s = new Screen;
  session_clear(&s->session);
  ASSERT_EQ(session_alloc_files(&s->session), 0);
  s->session.running.store(1);
  s->session.serving = 1;
  message_rows_init(&s->rows);
  network_status_init(&s->network);
  struct Case {
    const char* utf8;
    const wchar_t* units;
  };
  // The literals are split where a letter such as "a" follows a hex escape, which would otherwise
  // swallow it. A character like \U0001F600 takes two wchar_t units on Windows, so these cases
  // also cover surrogate pairs.
  const Case cases[] = {
      {"Contrase\xC3\xB1"
       "a: \xC3\x91"
       "and\xC3\xBA 42",
       L"Contrase\u00F1a: \u00D1and\u00FA 42"},
      {"\xF0\x9F\x98\x80 ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", L"\U0001F600 ok \U0001F44D\U0001F3FD"},
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
       L"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},
      {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 123 abc\nline two",
       L"\u0645\u0631\u062D\u0628\u0627 123 abc\nline two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    ASSERT_NE(message_shelf_put(&s->session.messages, MESSAGE_FROM_PHONE, c.utf8, strlen(c.utf8)), 0u);
    build(f->ctx, s, nullptr);
    int x = 0, y = 0;
    // The first COPY drawn is the one used, so it has to belong to the text just put.
    ASSERT_TRUE(find_label(f->ctx, "COPY", &x, &y));
    // The position comes from the frame before, which the layout must not have shifted. The motion
    // precedes the press so that the pointer is already over the button.
    build(f->ctx, s, [&](nk_context* ctx) {
      nk_input_motion(ctx, x, y);
      nk_input_button(ctx, NK_BUTTON_LEFT, x, y, 1);
    });
    build(f->ctx, s, [&](nk_context* ctx) { nk_input_button(ctx, NK_BUTTON_LEFT, x, y, 0); });
    EXPECT_EQ(clipboard_units(), std::wstring(c.units));
    EXPECT_TRUE(find_label(f->ctx, "Copied", &x, &y));
  }
  // The context outlives this test, so its last frame is dropped before the data it was built from
  // is freed.
  nk_clear(f->ctx);
  message_rows_free(&s->rows);
  session_free_files(&s->session);
  delete s;
}

TEST(TextCopy, ATextLongerThanTheFieldPastesCutAtAWholeCharacter) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  // One unit short of the field's room, then "ñ" (two bytes of UTF-8): only the "a"s fit.
  const std::wstring units = std::wstring(MESSAGE_LIMIT - 1, L'a') + L"\u00F1tail";
  // Opened for a real window: after EmptyClipboard with no owner, SetClipboardData would fail.
  ASSERT_TRUE(OpenClipboard(f->window));
  EmptyClipboard();
  // The clipboard wants movable memory, and the extra unit holds the terminator.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (units.size() + 1) * sizeof(wchar_t));
  memcpy(GlobalLock(block), units.c_str(), (units.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(block);
  // From here the block belongs to the system and must not be freed.
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  nk_text_edit* edit = new nk_text_edit;
  nk_textedit_init_default(edit);
  gdi_clipboard_paste(nk_handle_ptr(nullptr), edit);
  // Compared by byte count, so half of the two-byte character would be noticed.
  EXPECT_EQ(std::string(edit->string.buffer, (size_t)edit->string.bytes), std::string(MESSAGE_LIMIT - 1, 'a'));
  delete edit;
}
