// The desktop window: runs until the session's running flag is cleared.
#pragma once
#include "core/session.h"
#include "ui/frame_pace.h"

// Shows the session and returns once `running` is 0, the window destroyed and everything it held
// released. `url` is the address to show when the server is already serving; `started` is what
// starting it from the command line gave (0 when it was not tried): NO_FREE_PORT
// (server/listener.h) or any other failure is said under the list at once.
void run_window(ShareSession* session, const char* url, int started);
