// The toolkit's copy and paste callbacks on the system clipboard (wine's, backed by X).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "tests/win/render_fixture.h"

namespace {

// Puts a raw CF_UNICODETEXT block (or, with no bytes, nothing at all) on the clipboard.
void put_block(HWND owner, const std::vector<unsigned char>& bytes) {
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  if (!bytes.empty()) {
    // SetClipboardData needs a movable block. Once it succeeds the system owns the memory, which
    // is why nothing here frees it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
  }
  CloseClipboard();
}

// Lays out the text, its terminator, then `extra_bytes` of 'z'. With L"abc" and 6 that is 8 + 6 =
// 14 bytes; the tail reads as three non-zero units, so a paste running past the terminator would
// show them.
std::vector<unsigned char> block_of(const std::wstring& units, size_t extra_bytes) {
  std::vector<unsigned char> bytes((units.size() + 1) * sizeof(wchar_t) + extra_bytes, 'z');
  memcpy(bytes.data(), units.c_str(), (units.size() + 1) * sizeof(wchar_t));
  return bytes;
}

// The clipboard's text as UTF-16 units up to the terminator, and the block's size.
std::wstring clipboard_text(SIZE_T* size) {
  std::wstring text;
  *size = 0;
  // No test expects this text, so a clipboard that can't be opened shows up as a mismatch, with
  // the size left at 0.
  if (!OpenClipboard(nullptr)) return L"(busy)";
  HANDLE block = GetClipboardData(CF_UNICODETEXT);
  if (block) {
    *size = GlobalSize(block);
    const wchar_t* units = (const wchar_t*)GlobalLock(block);
    // The search for the terminator stops at the block's end, so a block without one is not read
    // past its size.
    if (units) text.assign(units, wcsnlen(units, *size / sizeof(wchar_t)));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return text;
}

std::string edit_text(const nk_text_edit& edit) {
  // The toolkit's string is taken by its length in bytes, not in characters, and without relying
  // on a terminator.
  return std::string(nk_str_get_const(&edit.string), (size_t)nk_str_len_char(&edit.string));
}

TEST(Clipboard, CopiedTextPastesBackAsTheSameUtf8) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  // The literal is split because a hex escape takes every hex digit after it: the A and D of
  // "ADIR" would join \x91.
  const char* texts[] = {
      "A\xC3\x91"
      "ADIR",
      "x\xF0\x9F\x98\x80y"};
  const std::wstring units[] = {L"A\u00D1ADIR", L"x\U0001F600y"};
  for (int i = 0; i < 2; ++i) {
    const std::string text = texts[i];
    gdi_clipboard_copy(nk_handle_ptr(nullptr), text.data(), (int)text.size());
    SIZE_T size = 0;
    EXPECT_EQ(clipboard_text(&size), units[i]) << i;
    // At least, not exactly: GlobalSize may report more than was asked for.
    EXPECT_GE(size, (units[i].size() + 1) * sizeof(wchar_t)) << "text and terminator, " << i;

    nk_text_edit edit;
    nk_textedit_init_default(&edit);
    gdi_clipboard_paste(nk_handle_ptr(nullptr), &edit);
    EXPECT_EQ(edit_text(edit), text) << i;
  }
  // The two counts differ (1 + 2 + 4 bytes, 1 + 1 + 4 units), so a copy that mixed them up would
  // fail above.
  EXPECT_EQ(std::string(texts[0]).size(), 7u);
  EXPECT_EQ(units[0].size(), 6u);
}

TEST(Clipboard, CopyTakesTheClipboardOverFromItsPreviousOwner) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  const UINT stale_format = RegisterClipboardFormatW(L"FerryLinkTestStale");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL stale = GlobalAlloc(GMEM_MOVEABLE, 4);
  SetClipboardData(stale_format, stale);
  CloseClipboard();

  gdi_clipboard_copy(nk_handle_ptr(nullptr), "abc", 3);
  // EmptyClipboard gives ownership to the window that opened the clipboard, so this holds only if
  // the copy emptied it under the fixture's window.
  EXPECT_EQ(GetClipboardOwner(), f->window);
  EXPECT_FALSE(IsClipboardFormatAvailable(stale_format)) << "another program would paste it";
  SIZE_T size = 0;
  EXPECT_EQ(clipboard_text(&size), L"abc");
}

TEST(Clipboard, EmptyCopySetsNothing) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  put_block(f->window, block_of(L"keep", 0));
  // A copy that emptied the clipboard before looking at the length would lose "keep".
  gdi_clipboard_copy(nk_handle_ptr(nullptr), "", 0);
  SIZE_T size = 0;
  EXPECT_EQ(clipboard_text(&size), L"keep");
}

// What a paste makes of a clipboard block: the text before the first zero unit, within the block.
struct PasteCase {
  const char* name;
  std::vector<unsigned char> block;  // empty: no text on the clipboard at all
  std::string pasted;                // appended to the field's "ab"
};

TEST(Clipboard, PasteTakesTheTextUpToItsTerminatorWithinTheBlock) {
  const RenderFixture* f = render_fixture();
  ASSERT_TRUE(f);
  const PasteCase cases[] = {
      {"no text on the clipboard", {}, ""},
      {"abc in 8 bytes", block_of(L"abc", 0), "abc"},
      {"block larger than its text", block_of(L"abc", 6), "abc"},
      {"empty text and terminator", block_of(L"", 0), ""},
      {"a single byte", {'q'}, ""},
  };
  for (const PasteCase& c : cases) {
    // An empty block still clears the clipboard, so the case before it leaves no text behind.
    put_block(f->window, c.block);
    nk_text_edit edit;
    nk_textedit_init_default(&edit);
    nk_textedit_paste(&edit, "ab", 2);
    gdi_clipboard_paste(nk_handle_ptr(nullptr), &edit);
    EXPECT_EQ(edit_text(edit), "ab" + c.pasted) << c.name;
  }
}

}  // namespace
