// A window that shows nothing: it waits until the session ends (by "/shutdown" or a signal).
// The native build has no desktop: this is its window.
#include "ui/hand_over.h"
#include "ui/window.h"

void run_window(ShareSession* session, const char* url, int started) {
  (void)url;
  (void)started;
  while (session->running.load() != 0) sleep_ms(FRAME_MS);
}

// No window to hand files to: --add starts a session of its own.
int hand_to_open_window(const char* const* paths, int count) {
  (void)paths;
  (void)count;
  return -1;
}
