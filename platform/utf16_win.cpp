/*
 * Makes NUL-terminated heap copies between UTF-8 and wide strings with the Windows converters,
 * each called once to measure and once more to fill a block of that size.
 */
#include "platform/utf16.h"

#include <windows.h>
#include <stdlib.h>

wchar_t* utf8_to_wide(const char* utf8) {
  // The length of -1 makes the count include the terminating NUL, so the allocation adds nothing
  // for it.
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  wchar_t* wide = (wchar_t*)malloc((size_t)units * sizeof(wchar_t));
  if (wide && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide, units) != units) {
    free(wide);
    return nullptr;
  }
  return wide;
}

char* wide_to_utf8(const wchar_t* wide) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return nullptr;
  char* utf8 = (char*)malloc((size_t)bytes);
  if (utf8 && WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, bytes, nullptr, nullptr) != bytes) {
    free(utf8);
    return nullptr;
  }
  return utf8;
}
