// ADD FILES: the system's open-file dialog.
#pragma once
#include "core/session.h"

// Shows the open-file dialog (several files may be chosen) and appends the chosen paths as UTF-8,
// in the dialog's order, until the list is full. Cancel adds nothing. Blocks the main thread
// while the dialog is open; while serving too, as the list only grows then.
void pick_files(ShareSession* session);
