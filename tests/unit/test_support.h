// Fixtures shared by the tests: temporary files, a server on loopback and a client for it.
#pragma once
#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/session.h"
#include "platform/net.h"
#include "server/request_head.h"
#include "tests/unit/test_net.h"

// A fresh folder for one test; removed again by remove_temp_folder.
std::string make_temp_folder(const char* tag);
void remove_temp_folder(const std::string& folder);
// Writes `content` to folder/name (name is UTF-8) and returns the full UTF-8 path.
std::string write_file(const std::string& folder, const std::string& name, const std::string& content);
// Deterministic bytes for a file of n bytes.
std::string pattern_bytes(size_t n);

// Sends `request` to 127.0.0.1:port and reads until the server closes. "<no connection>" on failure.
std::string http_exchange(int port, const std::string& request);
// The same from the loopback source address 127.0.0.<source>.
std::string http_exchange_from(int port, int source, const std::string& request);
// Everything the server sends on `sock` until it closes (or the client's limit passes).
std::string read_to_end(NetSocket sock);
// Polls `done` every 10 ms for up to `limit_ms`; whether it came true.
bool wait_until(const std::function<bool()>& done, int limit_ms = 5000);
// The body after the blank line of an answer.
std::string body_of(const std::string& answer);
// Sets or clears (value null) an environment variable.
void set_env(const char* name, const char* value);

// The receiving key every TestServer has, and the start of its upload path: UPLOAD_PATH + name.
inline constexpr char TEST_RECEIVE_KEY[] = "t2est3key4";
inline const std::string UPLOAD_PATH = std::string("/r/") + TEST_RECEIVE_KEY + "/up/";

// A session with files in a fresh folder: names_and_contents holds name, content pairs, and the
// content "<missing>" lists a path that does not exist. start() opens the listener and the server
// thread; the destructor stops them and removes the folder.
struct TestServer {
  ShareSession session;
  std::string folder;

  explicit TestServer(const std::vector<std::string>& names_and_contents = {});
  int start();
  ~TestServer();
};

// A request's text read by parse_request_head, as the connection would hold it; the text sits in
// a heap block of exactly its size and a NUL, so AddressSanitizer sees any read past it.
struct ParsedHead {
  std::vector<char> text;
  RequestHead head;

  explicit ParsedHead(const std::string& request);
  ParsedHead(const ParsedHead&) = delete;  // the spans point into this one's text
  ParsedHead& operator=(const ParsedHead&) = delete;
};

// A GET with "Host: 127.0.0.1" and the given header lines, to 127.0.0.1:port.
std::string get(int port, const std::string& path, const std::string& headers = "");

#ifndef _WIN32
// A FIFO at `path` for the fixture's lifetime. After release_after_ms, a helper opens it for
// writing now and then, which lets go a reader stuck opening or reading it: code that waits on
// the FIFO then fails its test instead of hanging it. `released` tells whether that happened.
struct TestFifo {
  std::string path;
  std::atomic<bool> done{false};
  std::atomic<bool> released{false};
  std::thread helper;

  TestFifo(const std::string& path, int release_after_ms);
  ~TestFifo();
};
#endif
