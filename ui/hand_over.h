// `FerryLink.exe --add FILE...` hands its files to the window already open: the paths travel as one
// tagged payload (on Windows in a WM_COPYDATA message). Building and reading it is plain C++, the
// same on every platform; ui/hand_over_win.cpp sends it and the window takes it.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The payload: HAND_OVER_TAG with its NUL, then each path as non-empty UTF-8 and a NUL. A Windows
// command line holds at most 32767 UTF-16 units, each path at least one and a space: the limits
// let through whatever a command line can name, and nothing larger.
const char HAND_OVER_TAG[] = "FerryLink add 1";
const size_t HAND_OVER_SIZE = 131072;  // bytes: 32767 units, three bytes of UTF-8 each, and the tag
const int HAND_OVER_PATHS_MAX = 16384;
// WM_COPYDATA's dwData for the payload: "FLad".
const uint32_t HAND_OVER_KIND = 0x464C6164;

// Writes the payload for `count` paths into `out` (`size` bytes). Returns its length, or -1 when
// it would not fit, when count is not 1 to HAND_OVER_PATHS_MAX or a path is empty.
long hand_over_write(char* out, size_t size, const char* const* paths, int count);

// Reads a payload of `length` bytes: `paths` (room for `capacity`) gets a pointer into `data` for
// each path, in order. Returns the count, or -1 when the payload is malformed (no tag, longer than
// HAND_OVER_SIZE, no path, an empty path, a path that is not valid UTF-8 or has no NUL at its end,
// more paths than `capacity`), with `paths` then not to be used.
int hand_over_read(const char* data, size_t length, const char** paths, int capacity);

// Hands the paths (UTF-8; relative ones are made whole against this process's folder) to the
// FerryLink window open on this desktop, which then comes to the front. 0 when it took them; -1
// when none is open, the paths do not fit one payload, or the window did not take them within
// HAND_OVER_WAIT_MS. Defined on Windows; elsewhere there is no window and it returns -1.
const unsigned HAND_OVER_WAIT_MS = 1500;
int hand_to_open_window(const char* const* paths, int count);
