// OPEN on the phone's link: the default browser through ShellExecuteW.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include "platform/utf16.h"
#include "ui/message_rows.h"

bool open_web_link(const char* url) {
  // Only what web_link_from_text gave comes here; checked again so that no other text reaches
  // the shell through this door.
  char checked[WEB_LINK_MAX];
  if (!url || !web_link_from_text(url, strlen(url), checked, sizeof checked)) return false;
  wchar_t* wide = utf8_to_wide(checked);
  if (!wide) return false;
  // A value above 32 is success; at or below it, the shell's error (no browser for http, ...).
  const INT_PTR result = (INT_PTR)ShellExecuteW(nullptr, L"open", wide, nullptr, nullptr, SW_SHOWNORMAL);
  free(wide);
  return result > 32;
}
