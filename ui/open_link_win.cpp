// OPEN on the phone's link: the default browser through ShellExecuteW.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include "platform/utf16.h"
#include "ui/message_rows.h"

void open_web_link(const char* url) {
  // Only what web_link_from_text gave comes here; checked again so that no other text reaches
  // the shell through this door.
  char checked[WEB_LINK_MAX];
  if (!url || !web_link_from_text(url, strlen(url), checked, sizeof checked)) return;
  wchar_t* wide = utf8_to_wide(checked);
  if (!wide) return;
  ShellExecuteW(nullptr, L"open", wide, nullptr, nullptr, SW_SHOWNORMAL);
  free(wide);
}
