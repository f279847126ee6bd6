/*
 * Prepares a session over temporary files, serves it from a thread and fetches from it with single
 * GETs. The constructor opens no listener, so a test calls start() before its first request.
 */
#include "tests/unit/test_server.h"

#include "server/listener.h"
#include "tests/unit/test_support.h"

TestServer::TestServer(const std::vector<std::string>& names_and_contents) {
  net_startup();
  folder = make_temp_folder("srv");
  session_clear(&session);
  session_alloc_files(&session);
  session.running.store(1);
  for (size_t i = 0; i + 1 < names_and_contents.size(); i += 2) {
    std::string path = names_and_contents[i + 1] == "<missing>"
                           ? folder + "/" + names_and_contents[i]
                           : write_file(folder, names_and_contents[i], names_and_contents[i + 1]);
    session_add_path(&session, path.c_str());
  }
}

int TestServer::start() {
  if (open_listener(&session, test_free_port()) != 0) return -1;
  return start_server_thread(&session);
}

TestServer::~TestServer() {
  // The server stops first, since its thread works on the session's files and the folder removed
  // below.
  stop_server(&session);
  session_free_files(&session);
  remove_temp_folder(folder);
  net_cleanup();
}

std::string get(int port, const std::string& path, const std::string& headers) {
  return http_exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
}
