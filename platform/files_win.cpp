#include "platform/files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>

#include "platform/utf16.h"

FILE* file_open_read(const char* utf8_path, FileInfo* info) {
  wchar_t* wide = utf8_to_wide(utf8_path);
  if (!wide) return nullptr;
  // Shared every way, so that a file another program is still writing or moving opens too.
  HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  free(wide);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // Judged on the handle before any read: a pipe, a console or a serial port would block it.
  BY_HANDLE_FILE_INFORMATION about;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &about) ||
      (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return nullptr;
  }
  int fd = _open_osfhandle((intptr_t)handle, _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* file = _fdopen(fd, "rb");
  if (!file) {
    _close(fd);  // closes the handle too
    return nullptr;
  }
  setvbuf(file, nullptr, _IONBF, 0);
  const int64_t TICKS_PER_SECOND = 10000000, TICKS_TO_1970 = 116444736000000000LL;
  int64_t written =
      (int64_t)(((uint64_t)about.ftLastWriteTime.dwHighDateTime << 32) | about.ftLastWriteTime.dwLowDateTime);
  info->size = (int64_t)(((uint64_t)about.nFileSizeHigh << 32) | about.nFileSizeLow);
  info->mtime = (written - TICKS_TO_1970) / TICKS_PER_SECOND;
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
