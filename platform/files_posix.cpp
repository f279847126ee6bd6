#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* file_open_read(const char* utf8_path, FileInfo* info) {
  // Non-blocking, so that a FIFO cannot hold the open until a writer comes; no controlling
  // terminal from a tty. The kind is judged on the opened descriptor, never on the path.
  int fd = open(utf8_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  // Blocking again for the reads: of the status flags only O_NONBLOCK was set, so clear them all.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    close(fd);
    return nullptr;
  }
  setvbuf(file, nullptr, _IONBF, 0);
  info->size = (int64_t)st.st_size;
  info->mtime = (int64_t)st.st_mtime;
  info->change = (int64_t)st.st_ctim.tv_sec * 1000000000 + (int64_t)st.st_ctim.tv_nsec;
  return file;
}

int file_seek(FILE* file, int64_t offset) { return fseeko(file, (off_t)offset, SEEK_SET) == 0 ? 0 : -1; }

PathKind path_kind(const char* utf8_path, int64_t* size) {
  *size = -1;
  struct stat st;
  if (stat(utf8_path, &st) != 0) return PATH_MISSING;
  if (S_ISDIR(st.st_mode)) return PATH_FOLDER;
  if (!S_ISREG(st.st_mode)) return PATH_OTHER;
  *size = (int64_t)st.st_size;
  return PATH_FILE;
}

bool file_write_stamp(const char* utf8_path, int64_t* size, int64_t* written) {
  *size = *written = -1;
  struct stat st;
  if (stat(utf8_path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = (int64_t)st.st_size;
  *written = (int64_t)st.st_mtim.tv_sec * 1000000000 + (int64_t)st.st_mtim.tv_nsec;
  return true;
}

int list_folder_files(const char* utf8_folder, FolderFileVisit visit, void* user) {
  DIR* dir = opendir(utf8_folder);
  if (!dir) return -1;
  const int fd = dirfd(dir);
  for (struct dirent* entry = readdir(dir); entry; entry = readdir(dir)) {
    struct stat st;
    // Judged by what the name leads to: a link to a file is a file, a link to a folder is not.
    if (fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) visit(user, entry->d_name, (int64_t)st.st_size);
  }
  closedir(dir);
  return 0;
}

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
