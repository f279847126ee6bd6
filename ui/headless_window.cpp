// A window that shows nothing: it waits until the session ends (by "/shutdown" or a signal).
// The native build has no desktop: this is its window.
#include "ui/window.h"

void run_window(ShareSession* session, const char* url) {
  (void)url;
  while (session->running.load() != 0) sleep_ms(FRAME_MS);
}
