// Files by UTF-8 path (converted to UTF-16 on Windows), 64-bit sizes and offsets.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct FileInfo {
  int64_t size;   // bytes
  int64_t mtime;  // seconds since 1970-01-01 UTC
};

// fopen(path, "rb") for a UTF-8 path; null when it cannot be opened or is not a regular file.
FILE* file_open_read(const char* utf8_path);
// Size and modification time of an open file. 0 on success, -1 on failure.
int file_info(FILE* file, FileInfo* info);
// Moves to a 64-bit offset. 0 on success, -1 on failure.
int file_seek(FILE* file, int64_t offset);

// The folder of the running executable as UTF-8, without a trailing separator.
// 0 on success, -1 when it cannot be found or does not fit `size` bytes.
int executable_folder(char* buf, size_t size);
// The separator between folder and name on this system.
char path_separator();
