/*
 * Stores received files with Win32 calls, converting UTF-8 paths to UTF-16 and freeing the copies
 * after use. The sharing mode does the work of a lock: file_create_new opens without delete
 * sharing, so remove_unheld_files cannot delete a file whose stream is open. A move needs delete
 * access too, so the stream must be closed before file_publish.
 */
#include "platform/file_store.h"

#include <windows.h>
#include <shlobj.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>

#include "platform/utf16.h"

int downloads_folder(char* buf, size_t size) {
  wchar_t* wide = nullptr;
  int result = -1;
  if (SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &wide) == S_OK) {
    char* utf8 = wide_to_utf8(wide);
    if (utf8 && strlen(utf8) + 1 <= size) {
      memcpy(buf, utf8, strlen(utf8) + 1);
      result = 0;
    }
    free(utf8);
  }
  // Needed whether or not the call succeeded; a null pointer is accepted.
  CoTaskMemFree(wide);
  return result;
}

int make_folder(const char* path) {
  wchar_t* wide = utf8_to_wide(path);
  if (!wide) return -1;
  BOOL made = CreateDirectoryW(wide, nullptr);
  // When creation fails, the attributes tell whether a folder is already there; a plain file lacks
  // the directory bit and gives -1.
  DWORD attributes = made ? FILE_ATTRIBUTE_DIRECTORY : GetFileAttributesW(wide);
  free(wide);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : -1;
}

int64_t folder_free_bytes(const char* folder) {
  wchar_t* wide = utf8_to_wide(folder);
  if (!wide) return -1;
  ULARGE_INTEGER available;
  // This output is the space open to the current user, so a disk quota lowers it.
  BOOL ok = GetDiskFreeSpaceExW(wide, &available, nullptr, nullptr);
  free(wide);
  return ok ? (int64_t)available.QuadPart : -1;
}

FILE* file_create_new(const char* path, bool* exists) {
  *exists = false;
  wchar_t* wide = utf8_to_wide(path);
  if (!wide) return nullptr;
  // CREATE_NEW checks and creates in one step. FILE_SHARE_READ lets others read the file
  // meanwhile, but not write or delete it.
  HANDLE handle =
      CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  // Read before free, which might change the last error.
  DWORD error = GetLastError();
  free(wide);
  if (handle == INVALID_HANDLE_VALUE) {
    *exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return nullptr;
  }
  int fd = _open_osfhandle((intptr_t)handle, _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* file = _fdopen(fd, "wb");
  if (!file) {
    // The descriptor owns the handle since _open_osfhandle, so this closes both; CloseHandle here
    // would close it twice.
    _close(fd);
    return nullptr;
  }
  setvbuf(file, nullptr, _IONBF, 0);  // a full disk shows at the write that meets it
  return file;
}

PublishResult file_publish(const char* from, const char* to) {
  wchar_t* wide_from = utf8_to_wide(from);
  wchar_t* wide_to = utf8_to_wide(to);
  PublishResult result = PUBLISH_FAILED;
  if (wide_from && wide_to) {
    // No MOVEFILE_REPLACE_EXISTING: a file that is there already is never replaced.
    if (MoveFileExW(wide_from, wide_to, 0)) {
      SetFileAttributesW(wide_to, FILE_ATTRIBUTE_NORMAL);  // the written file was hidden
      result = PUBLISH_DONE;
    } else {
      DWORD error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) result = PUBLISH_NAME_TAKEN;
    }
  }
  // Either may be null after a failed conversion, which free accepts.
  free(wide_from);
  free(wide_to);
  return result;
}

int file_delete(const char* path) {
  wchar_t* wide = utf8_to_wide(path);
  if (!wide) return -1;
  BOOL ok = DeleteFileW(wide);
  free(wide);
  return ok ? 0 : -1;
}

void file_mark_from_internet(const char* path) {
  // The mark of the web: a stream "Zone.Identifier" beside the file's data, zone 3 (internet).
  static const char MARK[] = "[ZoneTransfer]\r\nZoneId=3\r\n";
  static const wchar_t STREAM[] = L":Zone.Identifier";
  wchar_t* wide = utf8_to_wide(path);
  if (!wide) return;
  size_t len = wcslen(wide);
  // STREAM's count includes its NUL, so the whole fits: "C:\a.txt" needs 8 + 17 = 25 units.
  wchar_t* stream = (wchar_t*)malloc((len + sizeof STREAM / sizeof STREAM[0]) * sizeof(wchar_t));
  if (stream) {
    memcpy(stream, wide, len * sizeof(wchar_t));
    memcpy(stream + len, STREAM, sizeof STREAM);
    HANDLE handle = CreateFileW(stream, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      // The size less one keeps the NUL out of the stream.
      WriteFile(handle, MARK, sizeof MARK - 1, &written, nullptr);
      CloseHandle(handle);
    }
    free(stream);
  }
  free(wide);
}

int remove_unheld_files(const char* folder, const char* suffix) {
  // A UTF-16 unit takes at most three bytes in UTF-8, so 260 * 3 = 780 bytes hold any path of
  // MAX_PATH units.
  char pattern[MAX_PATH * 3];
  if (snprintf(pattern, sizeof pattern, "%s\\*%s", folder, suffix) >= (int)sizeof pattern) return -1;
  wchar_t* wide_pattern = utf8_to_wide(pattern);
  if (!wide_pattern) return -1;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide_pattern, &found);
  free(wide_pattern);
  // No match is not a failure: the folder was searched and there was nothing to remove.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
  int removed = 0;
  do {
    // continue jumps to the loop's condition, so FindNextFileW still moves on.
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    char* name = wide_to_utf8(found.cFileName);
    char path[MAX_PATH * 3];
    // A path that does not fit is skipped, since a cut one could name a different file.
    bool fits = name && snprintf(path, sizeof path, "%s\\%s", folder, name) < (int)sizeof path;
    free(name);
    // A part another FerryLink is writing is open without delete sharing: the delete fails.
    wchar_t* wide = fits ? utf8_to_wide(path) : nullptr;
    if (wide && DeleteFileW(wide)) removed++;
    free(wide);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return removed;
}
