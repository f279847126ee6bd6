#include "platform/files.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* file_open_read(const char* utf8_path, FileInfo* info) {
  FILE* file = fopen(utf8_path, "rb");
  if (!file) return nullptr;
  // A folder opens for reading here but is no file to send.
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(file);
    return nullptr;
  }
  setvbuf(file, nullptr, _IONBF, 0);
  info->size = (int64_t)st.st_size;
  info->mtime = (int64_t)st.st_mtime;
  return file;
}

int file_seek(FILE* file, int64_t offset) { return fseeko(file, (off_t)offset, SEEK_SET) == 0 ? 0 : -1; }

int executable_folder(char* buf, size_t size) {
  char path[4096];
  ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
  if (len <= 0) return -1;
  path[len] = '\0';
  char* slash = strrchr(path, '/');
  if (slash) *slash = '\0';
  if (strlen(path) + 1 > size) return -1;
  memcpy(buf, path, strlen(path) + 1);
  return 0;
}

char path_separator() { return '/'; }
