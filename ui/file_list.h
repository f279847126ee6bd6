// Adding paths to the session's file list: paths a person named (the command line, a drop), the
// open-file dialog's result and text lists of file URIs. A folder named adds the files inside it;
// what an addition could not take is kept in the session's list_note for the window to say.
// Portable: the caller does the Windows part. Main thread; paths may also be added while serving
// (the list only grows then: core/session.h).
#pragma once
#include <stddef.h>

#include "core/session.h"

// Names in the order a person expects: letters regardless of case (ASCII), a run of digits by
// its value ("2" before "10", then the shorter run: "7" before "07"), any other byte by its value;
// names equal so are ordered byte by byte. Negative, 0 or positive, as strcmp.
int name_order(const char* a, const char* b);

// Appends the paths a person named: a regular file with its size; a folder as the regular files
// directly inside it, in name order, as far as the list takes them (subfolders are not entered,
// and the folder itself never enters the list); anything else (a missing path) as it is. Once the
// list is full the rest is counted as left out. Replaces list_note: present when a folder was
// named or something was left out, with the folder's name when exactly one was named.
void add_named_paths(ShareSession* session, const char* const* paths, int count);

// UTF-16 units in the dialog's selection buffer: 32 paths of 260 units.
const size_t PICK_BUFFER_UNITS = 8320;

// Appends the paths of an open-file dialog's result: either one full path, or a folder followed
// by file names (each NUL-terminated, an empty string after the last). Names are joined to the
// folder with one backslash. `units` bounds the walk; a string that runs past it is ignored.
// Each is added with its size. Once the list is full the rest is counted as left out (list_note,
// as add_named_paths). A path with a lone surrogate (no UTF-8 form) is skipped; every other path
// is added whole, as UTF-8, however long.
void append_dialog_selection(ShareSession* session, const char16_t* buffer, size_t units);

// Appends the paths of a text list of file URIs, one a line, splitting `text` in place. A line
// starting with "file://" loses it, and a drive letter loses the slash before it; other lines are
// taken as paths. Each is percent-decoded ("+" stays a plus in a URI); empty lines and lines that
// would decode to a NUL byte are skipped. The paths are then added as add_named_paths adds them.
void read_uri_list(ShareSession* session, char* text);

// Copies `source` to `destination`, turning "%" and two hex digits (either case) into that byte
// and, when plus_is_space, "+" into a space; a "%" without two hex digits stays. The result is
// NUL-terminated and never longer than the source, so destination may be source itself.
// Returns the decoded length, which is less than strlen(destination) when a "%00" was decoded.
size_t percent_decode(char* destination, const char* source, bool plus_is_space = true);
