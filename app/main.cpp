// FerryLink: serves the files named on the command line (or picked in the window) to a phone.
#include <stdio.h>

#include "app/session.h"
#include "platform/args.h"
#include "server/lan_address.h"
#include "server/listener.h"
#include "ui/window.h"

namespace {
const int ADDRESS_SIZE = 16;
const int URL_SIZE = 128;
}  // namespace

int main(int argc, char** argv) {
  ShareSession session;
  session_clear(&session);
  if (session_alloc_files(&session) != 0) return 1;
  session.running.store(1);
  // Winsock for the whole run: the address lookup needs it even before any listener exists.
  net_startup();

  argv = command_line_utf8(&argc, argv);
  if (argc >= 2) {
    for (int i = 1; i < argc && session.file_count < MAX_FILES; i++) session_add_path(&session, argv[i]);
    if (open_listener(&session, DEFAULT_PORT) == 0 && start_server_thread(&session) == 0) session.serving = 1;
  }

  char address[ADDRESS_SIZE] = {0};
  char url[URL_SIZE] = {0};
  find_lan_address(address, sizeof address);
  snprintf(url, sizeof url, "http://%s:%d", address, session.port > 0 ? session.port : DEFAULT_PORT);

  run_window(&session, url);

  stop_server(&session);
  session_free_files(&session);
  net_cleanup();
  return 0;
}
