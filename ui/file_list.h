// Adding paths to the session's file list from the open-file dialog's result and from text lists
// of file URIs. Portable: the caller does the Windows part. Main thread, only while `serving` is 0.
#pragma once
#include <stddef.h>

#include "core/session.h"

// UTF-16 units in the dialog's selection buffer: 32 paths of 260 units.
const size_t PICK_BUFFER_UNITS = 8320;

// Appends the paths of an open-file dialog's result: either one full path, or a folder followed
// by file names (each NUL-terminated, an empty string after the last). Names are joined to the
// folder with one backslash. `units` bounds the walk; a string that runs past it is ignored.
// Stops when the list is full. A path with a lone surrogate (no UTF-8 form) is skipped; every
// other path is added whole, as UTF-8, however long.
void append_dialog_selection(ShareSession* session, const char16_t* buffer, size_t units);

// Appends the paths of a text list of file URIs, one a line, splitting `text` in place. A line
// starting with "file://" loses it, and a drive letter loses the slash before it; other lines are
// taken as paths. Each is percent-decoded ("+" stays a plus in a URI); empty lines and lines that
// would decode to a NUL byte are skipped. Stops when the list is full.
void read_uri_list(ShareSession* session, char* text);

// Copies `source` to `destination`, turning "%" and two hex digits (either case) into that byte
// and, when plus_is_space, "+" into a space; a "%" without two hex digits stays. The result is
// NUL-terminated and never longer than the source, so destination may be source itself.
// Returns the decoded length, which is less than strlen(destination) when a "%00" was decoded.
size_t percent_decode(char* destination, const char* source, bool plus_is_space = true);
