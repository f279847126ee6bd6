// Files by UTF-8 path (converted to UTF-16 on Windows), 64-bit sizes and offsets.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct FileInfo {
  int64_t size;   // bytes
  int64_t mtime;  // seconds since 1970-01-01 UTC
  // When the file last changed in any way, in the system's own finest units (nanoseconds
  // natively, 100-ns ticks on Windows); 0 where the system keeps none. Unlike mtime no program can
  // set it back, so a rewrite always moves it: only compared for equality.
  int64_t change;
};

// Opens a UTF-8 path for binary reading, unbuffered (every read here is large), with the open
// file's size, modification time and change time in *info. Null when it cannot be opened, is not a regular
// file, or cannot be measured. Returns at once for a FIFO, pipe or device: the kind is checked
// on the opened handle before anything is read.
FILE* file_open_read(const char* utf8_path, FileInfo* info);
// Moves to a 64-bit offset. 0 on success, -1 on failure.
int file_seek(FILE* file, int64_t offset);

// The last component of a path, on every platform: slash and backslash both separate, a drive
// "X:" is passed over, trailing separators are cut off in place. Returns a pointer into `path`,
// or "." for an empty path (or a bare drive), or "/" for separators only. `path` may be changed:
// pass a copy.
const char* base_name(char* path);

// What a path names, links followed.
enum PathKind { PATH_MISSING, PATH_FILE, PATH_FOLDER, PATH_OTHER };
// The kind of a UTF-8 path and, for a regular file, its size in *size (-1 for any other kind).
// Reads the path's metadata only: nothing is opened, so a FIFO or device cannot block it.
PathKind path_kind(const char* utf8_path, int64_t* size);
// The size and the last write time of a regular file, the time in the system's finest units
// (nanoseconds natively, 100-ns ticks on Windows), from its metadata alone, as path_kind reads it.
// false, with both -1, for a path that is no regular file.
bool file_write_stamp(const char* utf8_path, int64_t* size, int64_t* written);

// Called for each regular file of a folder with its UTF-8 name (no folder part) and its size.
typedef void (*FolderFileVisit)(void* user, const char* name, int64_t size);
// Calls `visit` for each regular file directly inside the folder, in the order the system lists
// them; subfolders are not entered, and whatever is no regular file is passed over. 0 when the
// folder was read, -1 when it could not be opened.
int list_folder_files(const char* utf8_folder, FolderFileVisit visit, void* user);

// The folder of the running executable as UTF-8, without a trailing separator.
// 0 on success, -1 when it cannot be found or does not fit `size` bytes.
int executable_folder(char* buf, size_t size);
// The separator between folder and name on this system.
char path_separator();
