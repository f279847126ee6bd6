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
  // The change time is not in the handle's older record; a file system without one gives 0.
  FILE_BASIC_INFO basic;
  info->change =
      GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ? basic.ChangeTime.QuadPart : 0;
  return file;
}

int file_seek(FILE* file, int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0 ? 0 : -1; }

namespace {
int64_t size_of(DWORD high, DWORD low) { return (int64_t)(((uint64_t)high << 32) | low); }

// A folder's entries that are plain files: no folder, no device.
bool is_file(DWORD attributes) { return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0; }
}  // namespace

PathKind path_kind(const char* utf8_path, int64_t* size) {
  *size = -1;
  wchar_t* wide = utf8_to_wide(utf8_path);
  if (!wide) return PATH_MISSING;
  WIN32_FILE_ATTRIBUTE_DATA data;
  const BOOL found = GetFileAttributesExW(wide, GetFileExInfoStandard, &data);
  free(wide);
  if (!found) return PATH_MISSING;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return PATH_FOLDER;
  if (!is_file(data.dwFileAttributes)) return PATH_OTHER;
  *size = size_of(data.nFileSizeHigh, data.nFileSizeLow);
  return PATH_FILE;
}

bool file_write_stamp(const char* utf8_path, int64_t* size, int64_t* written) {
  *size = *written = -1;
  wchar_t* wide = utf8_to_wide(utf8_path);
  if (!wide) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  const BOOL found = GetFileAttributesExW(wide, GetFileExInfoStandard, &data);
  free(wide);
  if (!found || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !is_file(data.dwFileAttributes)) return false;
  *size = size_of(data.nFileSizeHigh, data.nFileSizeLow);
  *written = size_of(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
  return true;
}

int list_folder_files(const char* utf8_folder, FolderFileVisit visit, void* user) {
  const size_t length = strlen(utf8_folder);
  const bool ends_in_separator = length > 0 && (utf8_folder[length - 1] == '\\' || utf8_folder[length - 1] == '/');
  char* pattern = (char*)malloc(length + 3);
  if (!pattern) return -1;
  memcpy(pattern, utf8_folder, length);
  memcpy(pattern + length, ends_in_separator ? "*" : "\\*", ends_in_separator ? 2 : 3);
  wchar_t* wide = utf8_to_wide(pattern);
  free(pattern);
  if (!wide) return -1;
  WIN32_FIND_DATAW found;
  // The basic information and large fetches: no short names, fewer trips for a big folder.
  HANDLE search =
      FindFirstFileExW(wide, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  free(wide);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
  do {
    if (!is_file(found.dwFileAttributes)) continue;
    char* name = wide_to_utf8(found.cFileName);
    if (name) visit(user, name, size_of(found.nFileSizeHigh, found.nFileSizeLow));
    free(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 0;
}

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
