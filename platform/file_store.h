// Storing files that arrive from the phone: the folder they go to, a hidden file written while
// the bytes arrive, and its move to the final name without ever replacing a file. UTF-8 paths.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// The user's Downloads folder as UTF-8 without a trailing separator (Windows: the known folder;
// elsewhere $XDG_DOWNLOAD_DIR, else ~/Downloads). 0 on success, -1 when unknown or too long.
int downloads_folder(char* buf, size_t size);
// Creates the folder unless it exists. 0 when it exists afterwards, -1 otherwise.
int make_folder(const char* path);
// Bytes the current user may still write on the disk holding `folder`, or -1 when unknown.
int64_t folder_free_bytes(const char* folder);

// Creates `path` for writing, unbuffered, failing when it already exists; hidden from the user's
// folder view where the system has such a mark. While it is open, no other program (another
// FerryLink cleaning up) can remove it. Null on failure (*exists tells why).
FILE* file_create_new(const char* path, bool* exists);
// Removes the files directly in `folder` whose names end in `suffix` that no program holds open
// through file_create_new: what a program that ended without finishing left behind. Returns how
// many were removed, or -1 when the folder cannot be read.
int remove_unheld_files(const char* folder, const char* suffix);

enum PublishResult { PUBLISH_DONE, PUBLISH_NAME_TAKEN, PUBLISH_FAILED };
// Gives the written file `from` its final name `to` in the same folder, never replacing what is
// there, and makes it visible.
PublishResult file_publish(const char* from, const char* to);
// Removes a file. 0 on success, -1 on failure.
int file_delete(const char* path);
// Marks a received file as coming from the internet, as browsers mark their downloads, so that
// the system warns before running it. Best effort: nothing happens where it cannot be done.
void file_mark_from_internet(const char* path);
