#include "test_support.h"

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

std::string make_temp_folder(const char* tag) {
  static std::atomic<int> counter{0};
  fs::path dir = fs::temp_directory_path() / (std::string("ferry-") + tag + "-" +
                                              std::to_string(std::random_device{}()) + "-" + std::to_string(counter++));
  fs::create_directories(dir);
  return dir.u8string();
}

void remove_temp_folder(const std::string& folder) {
  std::error_code ec;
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
  uint32_t x = 2463534242u;
  for (size_t i = 0; i < n; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = (char)(x & 0xFF);
  }
  return s;
}

std::string http_exchange(int port, const std::string& request) {
  NetSocket sock = test_connect(port);
  if (sock == NET_INVALID_SOCKET) return "<no connection>";
  if (!request.empty()) test_send_all(sock, request.data(), request.size());
  std::string answer;
  char buf[16384];
  for (;;) {
    int got = net_recv(sock, buf, sizeof buf);
    if (got <= 0) break;
    answer.append(buf, (size_t)got);
  }
  net_close(sock);
  return answer;
}

std::string body_of(const std::string& answer) {
  size_t at = answer.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

void set_env(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}
