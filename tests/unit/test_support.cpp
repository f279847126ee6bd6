/*
 * Gives tests their files, a blocking client and a server to talk to. TestServer fills a session
 * from files written here, start() puts it on the network, and get() goes through http_exchange to
 * http_exchange_from, which uses one connection per request. ParsedHead skips the network and
 * parses a request directly, while TestFifo keeps a blocked reader from hanging a test.
 */
#include "test_support.h"

#include <stdlib.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/thread.h"
#include "server/listener.h"

namespace fs = std::filesystem;

std::string make_temp_folder(const char* tag) {
  static std::atomic<int> counter{0};
  // The random number keeps test processes apart, the counter the folders within one process.
  fs::path dir = fs::temp_directory_path() / (std::string("ferry-") + tag + "-" +
                                              std::to_string(std::random_device{}()) + "-" + std::to_string(counter++));
  fs::create_directories(dir);
  return dir.u8string();
}

void remove_temp_folder(const std::string& folder) {
  std::error_code ec;
  // The error_code overload reports a failure in ec instead of throwing, which matters because
  // ~TestServer calls this.
  fs::remove_all(fs::u8path(folder), ec);
}

std::string write_file(const std::string& folder, const std::string& name, const std::string& content) {
  fs::path path = fs::u8path(folder) / fs::u8path(name);
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), (std::streamsize)content.size());
  return path.u8string();
}

std::string pattern_bytes(size_t n) {
  std::string s(n, '\0');
  // The state must start nonzero: shifts and XORs would keep a zero at zero. With a fixed start, a
  // shorter pattern is a prefix of a longer one.
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < n; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = (char)(x & 0xFF);
  }
  return s;
}

std::string http_exchange(int port, const std::string& request) { return http_exchange_from(port, 1, request); }

std::string http_exchange_from(int port, int source, const std::string& request) {
  NetSocket sock = test_connect_from(port, source);
  if (sock == NET_INVALID_SOCKET) return "<no connection>";
  if (!request.empty()) test_send_all(sock, request.data(), request.size());
  std::string answer;
  char buf[16384];
  for (;;) {
    int got = net_recv(sock, buf, sizeof buf);
    // A close, an error and a time-out all end the loop, so the answer may be partial.
    if (got <= 0) break;
    answer.append(buf, (size_t)got);
  }
  net_close(sock);
  return answer;
}

std::string read_to_end(NetSocket sock) {
  std::string got;
  char buf[16384];
  for (int r; (r = net_recv(sock, buf, sizeof buf)) > 0;) got.append(buf, (size_t)r);
  return got;
}

bool wait_until(const std::function<bool()>& done, int limit_ms) {
  // Counts only the sleeps, not the time `done` takes: a limit of 20 checks at 0, 10 and 20.
  for (int waited = 0; waited <= limit_ms; waited += 10) {
    if (done()) return true;
    sleep_ms(10);
  }
  return false;
}

ParsedHead::ParsedHead(const std::string& request) : text(request.begin(), request.end()) {
  // Added before parsing, as growing the vector could move the text the head points into; the size
  // passed on leaves the NUL out.
  text.push_back('\0');
  parse_request_head(text.data(), request.size(), &head);
}

std::string body_of(const std::string& answer) {
  size_t at = answer.find("\r\n\r\n");
  // Skips the four bytes of the blank line: in "A\r\n\r\nB" it is found at 1, so the body starts
  // at 5.
  return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

void set_env(const char* name, const char* value) {
#ifdef _WIN32
  // On Windows an empty value removes the variable.
  _putenv_s(name, value ? value : "");
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

TestServer::TestServer(const std::vector<std::string>& names_and_contents) {
  net_startup();
  folder = make_temp_folder("srv");
  session_clear(&session);
  session_alloc_files(&session);
  session.running.store(1);
  snprintf(session.receive_key, sizeof session.receive_key, "%s", TEST_RECEIVE_KEY);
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
  stop_server(&session);
  session_free_files(&session);
  remove_temp_folder(folder);
  net_cleanup();
}

std::string get(int port, const std::string& path, const std::string& headers) {
  return http_exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
}

#ifndef _WIN32
TestFifo::TestFifo(const std::string& fifo_path, int release_after_ms) : path(fifo_path) {
  mkfifo(path.c_str(), 0600);
  helper = std::thread([this, release_after_ms] {
    const int STEP_MS = 20, LIMIT_MS = 120000;
    for (int waited = 0; waited < LIMIT_MS && !done.load(); waited += STEP_MS) {
      // Succeeds only while a reader has it open; closing it again gives that reader end of file.
      int fd = waited >= release_after_ms ? open(path.c_str(), O_WRONLY | O_NONBLOCK) : -1;
      if (fd >= 0) {
        // Set before the close, so a reader woken by end of file finds it already true.
        released.store(true);
        close(fd);
      }
      sleep_ms(STEP_MS);
    }
  });
}

TestFifo::~TestFifo() {
  done.store(true);
  // The helper uses this object's members, so it must end before they go; it notices `done` after
  // at most one step's sleep.
  helper.join();
  unlink(path.c_str());
}
#endif
