#include "platform/display_language.h"

#include <windows.h>

int display_language(char* out, size_t size) {
  if (size == 0) return -1;
  out[0] = '\0';
  const LANGID language = GetUserDefaultUILanguage();
  // The name in the ANSI code page is plain ASCII for every ISO 639 name.
  const int written = GetLocaleInfoA(MAKELCID(language, SORT_DEFAULT), LOCALE_SISO639LANGNAME, out, (int)size);
  if (written <= 0) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}
