// OPEN FOLDER: the folder the phone's files arrived in, shown in the system's file manager.
#pragma once

// Opens the folder at `utf8_path` in the file manager and returns without waiting for it. Only
// an existing folder is opened, never a file, so nothing received is ever run; an empty path does
// nothing. Declared here for the screens and defined by the Windows window (tests give their own).
void open_folder(const char* utf8_path);
