// A running server over loopback for one test: the session with files in a temporary folder,
// the listener on a free port and the server thread; all stopped and removed at the end.
#pragma once
#include <string>
#include <vector>

#include "app/session.h"

struct TestServer {
  ShareSession session;
  std::string folder;

  // Pairs of name and content; the content "<missing>" lists a path that names no file.
  explicit TestServer(const std::vector<std::string>& names_and_contents = {});
  ~TestServer();
  // Opens the listener from a free port and starts the thread. 0 on success.
  int start();
};

// "GET path HTTP/1.1" with a Host header and the given extra header lines; the whole answer.
std::string get(int port, const std::string& path, const std::string& headers = "");
