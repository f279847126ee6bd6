/*
 * Stores received files with POSIX calls. A file is created under a path that must be new and
 * stays locked with flock while its stream is open; file_publish later links it to its final name.
 * remove_unheld_files tries the same lock to tell abandoned files from those still being written.
 */
#include "platform/file_store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// Joins a and b in buf; when they and the NUL do not fit, buf is left untouched and the result is
// -1.
int copy_text(char* buf, size_t size, const char* a, const char* b) {
  size_t la = strlen(a), lb = strlen(b);
  if (la + lb + 1 > size) return -1;
  memcpy(buf, a, la);
  memcpy(buf + la, b, lb + 1);
  return 0;
}
}  // namespace

int downloads_folder(char* buf, size_t size) {
  const char* xdg = getenv("XDG_DOWNLOAD_DIR");
  // A relative value is ignored and HOME decides: "/home/me" gives "/home/me/Downloads".
  if (xdg && xdg[0] == '/') return copy_text(buf, size, xdg, "");
  const char* home = getenv("HOME");
  if (!home || home[0] != '/') return -1;
  return copy_text(buf, size, home, "/Downloads");
}

int make_folder(const char* path) {
  if (mkdir(path, 0755) == 0) return 0;
  struct stat st;
  // EEXIST also comes when a plain file has the name, so stat must confirm a folder. It follows
  // links: a link to a folder passes.
  return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

int64_t folder_free_bytes(const char* folder) {
  struct statvfs st;
  if (statvfs(folder, &st) != 0) return -1;
  // f_bavail leaves out the blocks reserved for root. 1,000 blocks of 4,096 bytes give 4,096,000.
  return (int64_t)st.f_bavail * (int64_t)st.f_frsize;
}

FILE* file_create_new(const char* path, bool* exists) {
  *exists = false;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    *exists = errno == EEXIST;
    return nullptr;
  }
  // The lock tells remove_unheld_files that the file is being written: unlink alone would not refuse.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    unlink(path);
    return nullptr;
  }
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(path);
    return nullptr;
  }
  setvbuf(file, nullptr, _IONBF, 0);  // a full disk shows at the write that meets it
  return file;
}

PublishResult file_publish(const char* from, const char* to) {
  // link fails when `to` exists, where rename would replace it.
  if (link(from, to) != 0) return errno == EEXIST ? PUBLISH_NAME_TAKEN : PUBLISH_FAILED;
  // Both names lead to the same file at this point; removing `from` leaves the final one.
  unlink(from);
  return PUBLISH_DONE;
}

int file_delete(const char* path) { return unlink(path) == 0 ? 0 : -1; }

int remove_unheld_files(const char* folder, const char* suffix) {
  DIR* dir = opendir(folder);
  if (!dir) return -1;
  int removed = 0;
  const size_t suffix_len = strlen(suffix);
  for (dirent* entry = readdir(dir); entry; entry = readdir(dir)) {
    size_t len = strlen(entry->d_name);
    // Something must stand before the suffix: for ".part", "a.part" matches and ".part" alone does
    // not.
    if (len <= suffix_len || strcmp(entry->d_name + len - suffix_len, suffix) != 0) continue;
    char path[4096];
    if (snprintf(path, sizeof path, "%s/%s", folder, entry->d_name) >= (int)sizeof path) continue;
    // O_NONBLOCK keeps a FIFO from stalling the open, and O_NOFOLLOW refuses a symbolic link.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    // Held: its writer's lock stands. Removed while the lock is ours, so no writer can start between.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(path) == 0) removed++;
    close(fd);
  }
  closedir(dir);
  return removed;
}

void file_mark_from_internet(const char* path) { (void)path; }
