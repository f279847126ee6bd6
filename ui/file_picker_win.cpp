// ADD FILES on Windows: GetOpenFileNameW, its result appended by append_dialog_selection.
#include <windows.h>
#include <commdlg.h>
#include <stdlib.h>

#include "ui/file_list.h"
#include "ui/file_picker.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the dialog's text is UTF-16");

namespace {
// Zero units after the dialog's share of the buffer, so that its result always ends in two NULs.
const size_t SPARE_UNITS = 2;
}  // namespace

void pick_files(ShareSession* session) {
  const size_t units = PICK_BUFFER_UNITS + SPARE_UNITS;
  wchar_t* selection = (wchar_t*)calloc(units, sizeof(wchar_t));
  if (!selection) return;
  OPENFILENAMEW dialog;
  ZeroMemory(&dialog, sizeof dialog);
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFile = selection;
  dialog.nMaxFile = (DWORD)PICK_BUFFER_UNITS;
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
  // The click that opened the dialog left our window holding the mouse capture, which would
  // route the dialog's clicks to us.
  ReleaseCapture();
  if (GetOpenFileNameW(&dialog)) append_dialog_selection(session, (const char16_t*)selection, units);
  free(selection);
}
