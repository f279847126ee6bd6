// OPEN FOLDER on Windows: Explorer through ShellExecuteW.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include "platform/utf16.h"
#include "ui/open_folder.h"

void open_folder(const char* utf8_path) {
  if (!utf8_path || !utf8_path[0]) return;
  wchar_t* folder = utf8_to_wide(utf8_path);
  if (!folder) return;
  // "open" on a file would run it or its program: make sure this is a folder first.
  const DWORD attributes = GetFileAttributesW(folder);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    ShellExecuteW(nullptr, L"open", folder, nullptr, nullptr, SW_SHOWNORMAL);
  free(folder);
}
