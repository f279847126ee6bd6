#include "platform/files.h"

#include <windows.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/utf16.h"

FILE* file_open_read(const char* utf8_path, FileInfo* info) {
  wchar_t* wide = utf8_to_wide(utf8_path);
  if (!wide) return nullptr;
  FILE* file = _wfopen(wide, L"rb");
  free(wide);
  if (!file) return nullptr;
  // _fstat64, not stat: mingw's plain stat has a 32-bit size and cuts files of 2 GiB and more.
  struct _stat64 st;
  if (_fstat64(_fileno(file), &st) != 0 || !(st.st_mode & _S_IFREG)) {
    fclose(file);
    return nullptr;
  }
  setvbuf(file, nullptr, _IONBF, 0);
  info->size = (int64_t)st.st_size;
  info->mtime = (int64_t)st.st_mtime;
  return file;
}

int file_seek(FILE* file, int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0 ? 0 : -1; }

int executable_folder(char* buf, size_t size) {
  // Long-path aware: MAX_PATH would cut an executable that lives deep in the tree.
  const DWORD WIDE_PATH_UNITS = 32768;
  wchar_t* wide = (wchar_t*)malloc(WIDE_PATH_UNITS * sizeof(wchar_t));
  if (!wide) return -1;
  DWORD len = GetModuleFileNameW(nullptr, wide, WIDE_PATH_UNITS);
  int result = -1;
  if (len > 0 && len < WIDE_PATH_UNITS) {
    wchar_t* slash = wcsrchr(wide, L'\\');
    if (slash) *slash = L'\0';
    char* utf8 = wide_to_utf8(wide);
    if (utf8 && strlen(utf8) + 1 <= size) {
      memcpy(buf, utf8, strlen(utf8) + 1);
      result = 0;
    }
    free(utf8);
  }
  free(wide);
  return result;
}

char path_separator() { return '\\'; }
