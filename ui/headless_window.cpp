// A window that shows nothing: it waits until the session ends (by "/shutdown" or a signal).
// Serves the native build, which has no desktop, and stands in on Windows until the real one lands.
#include "ui/window.h"

namespace {
const int FRAME_MS = 20;
}

void run_window(ShareSession* session, const char* url) {
  (void)url;
  while (session->running.load() != 0) sleep_ms(FRAME_MS);
}
