// The toolkit's copy and paste callbacks on the Windows clipboard (CF_UNICODETEXT, UTF-16).
#include <stdlib.h>

#include "platform/utf16.h"
#include "render/gdi.h"

namespace {

// Units before the first zero unit, never reading past the block's `bytes` bytes. The system may
// round a block up, so its size alone does not give the text's length.
int text_units(const wchar_t* units, SIZE_T bytes) {
  const SIZE_T limit = bytes / sizeof(wchar_t);
  SIZE_T n = 0;
  while (n < limit && units[n] != 0) ++n;
  return (int)n;
}

void paste_units(nk_text_edit* edit, const wchar_t* units, int count) {
  const size_t bytes = wide_to_utf8(units, (size_t)count, nullptr);
  if (bytes == 0) return;
  char* buffer = (char*)malloc(bytes);
  if (!buffer) return;
  wide_to_utf8(units, (size_t)count, buffer);
  // A text longer than the field takes is cut to it rather than refused.
  nk_ferry_textedit_paste_cut(edit, buffer, (int)bytes);
  free(buffer);
}

// The clipboard's owner: the window whose DC the backend draws to.
HWND owner_window() { return gdi_backend.window_dc ? WindowFromDC(gdi_backend.window_dc) : nullptr; }

}  // namespace

void gdi_clipboard_paste(nk_handle handle, nk_text_edit* edit) {
  (void)handle;
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return;
  if (!OpenClipboard(nullptr)) return;
  HANDLE block = GetClipboardData(CF_UNICODETEXT);
  if (block) {
    // The block's last byte cannot start a whole unit, so it is left out of the count.
    const SIZE_T size = GlobalSize(block) - 1;
    if (size != 0 && size != (SIZE_T)-1) {
      const wchar_t* units = (const wchar_t*)GlobalLock(block);
      if (units) {
        const int count = text_units(units, size);
        if (count > 0) paste_units(edit, units, count);
        GlobalUnlock(block);
      }
    }
  }
  CloseClipboard();
}

bool gdi_clipboard_put(const char* text, int length) {
  // With an owner, EmptyClipboard takes the clipboard over so that other programs no longer
  // paste the previous owner's formats; without one, SetClipboardData would fail after it.
  if (!OpenClipboard(owner_window())) return false;
  bool put = false;
  const size_t bytes = length > 0 ? (size_t)length : 0;
  const size_t n = utf8_to_wide(text, bytes, nullptr);
  if (n > 0) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (n + 1) * sizeof(wchar_t));
    wchar_t* units = block ? (wchar_t*)GlobalLock(block) : nullptr;
    if (units) {
      utf8_to_wide(text, bytes, units);
      units[n] = 0;
      GlobalUnlock(block);
      EmptyClipboard();
      // From here the clipboard owns the block; if it refuses it, the block is still ours.
      put = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
      if (!put) GlobalFree(block);
    } else if (block) {
      GlobalFree(block);
    }
  }
  CloseClipboard();
  return put;
}

void gdi_clipboard_copy(nk_handle handle, const char* text, int length) {
  (void)handle;
  gdi_clipboard_put(text, length);
}
