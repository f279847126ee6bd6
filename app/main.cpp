// FerryLink: serves the files named on the command line (or picked in the window) to a phone.
#include "core/session.h"
#include <stdio.h>
#include <string.h>

#include "platform/args.h"
#include "platform/file_store.h"
#include "platform/files.h"
#include "server/listener.h"
#include "server/thumb_worker.h"
#include "ui/file_list.h"
#include "ui/hand_over.h"
#include "ui/window.h"

namespace {
// Explorer's Send to runs `FerryLink.exe --add FILE...`: the files join the window already open.
const char ADD_FLAG[] = "--add";
// `FerryLink.exe --private FILE...`: a shortcut's session is private from its start (nothing is
// kept between runs).
const char PRIVATE_FLAG[] = "--private";

// Files from the phone go to Downloads\FerryLink; left empty (receiving fails) when unknown.
void find_upload_folder(ShareSession* session) {
  char downloads[FOLDER_PATH_SIZE];
  if (downloads_folder(downloads, sizeof downloads) != 0) return;
  int len =
      snprintf(session->upload_folder, sizeof session->upload_folder, "%s%cFerryLink", downloads, path_separator());
  if (len < 0 || len >= (int)sizeof session->upload_folder) session->upload_folder[0] = '\0';
}
}  // namespace

int main(int argc, char** argv) {
  // Started again by the server to decode pictures: no window, no session, nothing else.
  if (argc == 2 && strcmp(argv[1], THUMB_WORKER_SWITCH) == 0) return thumb_worker_main();
  argv = command_line_utf8(&argc, argv);
  const bool private_share = argc >= 2 && strcmp(argv[1], PRIVATE_FLAG) == 0;
  if (private_share) {
    argv[1] = argv[0];
    argv++;
    argc--;
  }
  if (argc >= 2 && strcmp(argv[1], ADD_FLAG) == 0) {
    if (argc >= 3 && hand_to_open_window(argv + 2, argc - 2) == 0) return 0;
    // None open: these files start a window of their own, as without the flag.
    argv[1] = argv[0];
    argv++;
    argc--;
  }

  ShareSession session;
  session_clear(&session);
  if (session_alloc_files(&session) != 0) return 1;
  session.running.store(1);
  find_upload_folder(&session);
  session_make_receive_key(&session);  // without one, nothing is received
  session_make_page_stamp(&session);   // without one, the page's links carry none
  // Without a code a private share shows nothing to anyone: it fails closed, never open.
  session.private_share.store(private_share ? 1 : 0);
  // Winsock for the whole run: the address lookup needs it even before any listener exists.
  const bool winsock = net_startup() == 0;

  char host[HOST_BUFFER_SIZE] = {0};
  char url[URL_BUFFER_SIZE] = {0};
  int started = 0;
  if (argc >= 2) {
    // A folder gives its files; what the list cannot take is told in the window.
    add_named_paths(&session, argv + 1, argc - 1);
    // With nothing to offer (an empty folder), the idle screen says so instead.
    if (session.file_count > 0) started = start_serving(&session, host, url);  // on failure: the idle screen
  }

  run_window(&session, url, started);

  stop_server(&session);
  session_free_files(&session);
  if (winsock) net_cleanup();
  return 0;
}
