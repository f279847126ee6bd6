#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/request_guard.h"

using namespace std::string_literals;

namespace {
// The text in a heap block of exactly its size, so that AddressSanitizer sees any read past it.
std::vector<char> exact(const std::string& text) {
  return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

bool host_ok(const std::string& request) { return host_allowed(exact(request).data()); }
bool shutdown_ok(const std::string& request) { return same_site_request(exact(request).data()); }
}  // namespace

TEST(RequestGuard, HostMustNameAnAddressOrLocalhost) {
  const std::string line = "GET /dl/0 HTTP/1.1\r\n";
  struct Case {
    std::string headers;  // between the request line and the blank line
    bool allowed;
  } cases[] = {
      {"Host: 192.168.1.20\r\n", true},
      {"Host: 192.168.1.20:9877\r\n", true},
      {"Host:127.0.0.1:9877\r\n", true},
      {"Host: 0.0.0.0\r\n", true},
      {"Host: localhost\r\n", true},
      {"host: LocalHost:9877\r\n", true},
      {"Host: [::1]:9877\r\n", true},
      {"Host: [::1]\r\n", true},
      {"Host: [fe80::1c2a:3bff:fe4d:5e6f]:9877\r\n", true},
      {"Host: [2001:db8:0:0:0:0:0:1]\r\n", true},
      {"Host: [::ffff:192.168.1.20]:9877\r\n", true},
      {"Host: [1::]\r\n", true},
      {"", true},  // HTTP/1.0 clients
      {"X-Host: rebind.example\r\nHostname: rebind.example\r\n", true},
      {"Host: rebind.example:9877\r\n", false},
      {"Host: rebind.example\r\n", false},
      {"Host: \r\n", false},
      {"Host: localhost.\r\n", false},
      {"Host: localhost.rebind.example\r\n", false},
      {"Host: 192.168.1.20.nip.io:9877\r\n", false},
      {"Host: 192.168.1.20:9877.rebind.example\r\n", false},
      {"Host: 192.168.1.20 rebind.example\r\n", false},
      {"Host: 192.168.1.20:\r\n", false},
      {"Host: 192.168.1.20:123456\r\n", false},
      {"Host: 256.1.1.1\r\n", false},
      {"Host: 1.2.3\r\n", false},
      {"Host: 1.2.3.4.5\r\n", false},
      {"Host: 0x7f.0.0.1\r\n", false},
      {"Host: 1234.0.0.1\r\n", false},
      {"Host: [::1\r\n", false},
      {"Host: [::1]x\r\n", false},
      {"Host: []\r\n", false},
      {"Host: [rebind.example]\r\n", false},
      {"Host: [1:2:3:4:5:6:7]\r\n", false},
      {"Host: [1:2:3:4:5:6:7:8:9]\r\n", false},
      {"Host: [1:2:3:4::5:6:7:8]\r\n", false},
      {"Host: [1::2::3]\r\n", false},
      {"Host: [:::1]\r\n", false},
      {"Host: [1:]\r\n", false},
      {"Host: [12345::1]\r\n", false},
      {"Host: [1.2.3.4]\r\n", false},
      {"Host: [::1%25eth0]\r\n", false},
      {"Host: " + std::string(300, '1') + "\r\n", false},  // too long to read is not absent
      {"Host: 127.0.0.1\r\nHost: rebind.example\r\n", false},
      {"Host: 127.0.0.1\r\nhost: 127.0.0.1\r\n", false},
      {"Accept: */*\r\nHost: rebind.example\r\nAccept-Language: en\r\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(host_ok(line + c.headers + "\r\n"), c.allowed) << c.headers;

  // Only the header lines count: not the request line, nor anything after the blank line.
  EXPECT_TRUE(host_ok("GET / HTTP/1.1\r\n\r\nHost: rebind.example\r\n\r\n"));
  EXPECT_TRUE(host_ok("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nHost: rebind.example\r\n"));
  EXPECT_TRUE(host_ok("GET Host:rebind.example HTTP/1.1\r\n\r\n"));
  EXPECT_FALSE(host_ok("GET / HTTP/1.0\nHost: rebind.example\n\n"));
  // Headers cut off before their blank line may hide a Host: nothing is judged on them.
  const std::string full = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (size_t n = 0; n + 1 < full.size(); n++) EXPECT_FALSE(host_ok(full.substr(0, n))) << n;
  EXPECT_TRUE(host_ok(full));
}

TEST(RequestGuard, ShutdownOnlyFromThePageItselfOrNoPageAtAll) {
  const std::string line = "GET /shutdown HTTP/1.1\r\n", host = "Host: 192.168.1.20:9877\r\n";
  struct Case {
    std::string headers;
    bool allowed;
  } cases[] = {
      {host, true},  // curl, a typed address in an older browser
      {"", true},
      {host + "Sec-Fetch-Site: same-origin\r\n", true},  // the page's own link
      {host + "Sec-Fetch-Site: none\r\n", true},         // typed or bookmarked
      {host + "sec-fetch-site: Same-Origin\r\n", true},
      {host + "Sec-Fetch-Site: cross-site\r\nOrigin: http://evil.example\r\n", false},
      {host + "Sec-Fetch-Site: cross-site\r\n", false},
      {host + "Sec-Fetch-Site: same-site\r\n", false},
      {host + "Sec-Fetch-Site: \r\n", false},
      {host + "Sec-Fetch-Site: same-origin, cross-site\r\n", false},
      {host + "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Site: cross-site\r\n", false},
      {host + "Sec-Fetch-Site: " + std::string(300, 'x') + "\r\n", false},
      // The browser's own statement decides; Origin and Referer matter only without it.
      {host + "Sec-Fetch-Site: same-origin\r\nOrigin: http://evil.example\r\n", true},
      {host + "Origin: http://192.168.1.20:9877\r\n", true},
      {host + "Origin: HTTP://192.168.1.20:9877\r\n", true},
      {host + "Origin: http://evil.example\r\n", false},
      {host + "Origin: null\r\n", false},
      {host + "Origin: https://192.168.1.20:9877\r\n", false},
      {host + "Origin: http://192.168.1.20\r\n", false},
      {host + "Origin: http://192.168.1.20:98770\r\n", false},
      {host + "Origin: http://192.168.1.20:9877/\r\n", false},
      {host + "Origin: http://192.168.1.20:9877\r\nOrigin: http://evil.example\r\n", false},
      {"Origin: http://192.168.1.20:9877\r\n", false},  // no Host to be the same as
      {host + "Referer: http://192.168.1.20:9877/\r\n", true},
      {host + "Referer: http://192.168.1.20:9877\r\n", true},
      {host + "Referer: http://evil.example/page.html\r\n", false},
      {host + "Referer: http://192.168.1.20:9877.evil.example/\r\n", false},
      {host + "Origin: http://192.168.1.20:9877\r\nReferer: http://evil.example/\r\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shutdown_ok(line + c.headers + "\r\n"), c.allowed) << c.headers;

  EXPECT_TRUE(shutdown_ok(line + host + "\r\nSec-Fetch-Site: cross-site\r\n"));
  const std::string full = line + host + "Sec-Fetch-Site: same-origin\r\n\r\n";
  for (size_t n = 0; n + 1 < full.size(); n++) EXPECT_FALSE(shutdown_ok(full.substr(0, n))) << n;
}

TEST(RequestGuard, TheHostDecidesEveryRouteAndTheSiteOnlyShutdown) {
  const std::string good = "Host: 127.0.0.1:9877\r\n", rebound = "Host: rebind.example:9877\r\n";
  const std::string cross = "Sec-Fetch-Site: cross-site\r\n";
  struct Case {
    std::string headers;
    Route route, guarded;
  } cases[] = {
      {good + cross, ROUTE_INDEX, ROUTE_INDEX},        {good + cross, ROUTE_DOWNLOAD, ROUTE_DOWNLOAD},
      {good + cross, ROUTE_SHUTDOWN, ROUTE_FORBIDDEN}, {good, ROUTE_SHUTDOWN, ROUTE_SHUTDOWN},
      {rebound, ROUTE_INDEX, ROUTE_MISDIRECTED},       {rebound, ROUTE_DOWNLOAD, ROUTE_MISDIRECTED},
      {rebound, ROUTE_NONE, ROUTE_MISDIRECTED},        {rebound + cross, ROUTE_SHUTDOWN, ROUTE_MISDIRECTED},
  };
  for (const Case& c : cases) {
    std::vector<char> request = exact("GET / HTTP/1.1\r\n" + c.headers + "\r\n");
    EXPECT_EQ(guard_route(request.data(), c.route), c.guarded) << c.headers << c.route;
  }
}

namespace {
HeadVerdict verdict(const std::string& request) {
  std::vector<char> text = exact(request);
  return check_request_head(text.data(), request.size());
}
}  // namespace

// A head that two readers could read two ways (one seeing a Host or a length, the other not) is
// refused before its Host is looked at; one that cannot fit the buffer gets 431.
TEST(RequestGuard, AHeadIsJudgedBeforeAnythingInItIsBelieved) {
  const std::string line = "PUT /up/a.txt HTTP/1.1\r\n", host = "Host: 127.0.0.1:9877\r\n";
  struct Case {
    std::string headers;  // between the request line and the blank line
    HeadVerdict verdict;
  } cases[] = {
      {host, HEAD_READABLE},
      {"", HEAD_READABLE},
      {host + "X-Odd!#$%&'*+-.^_`|~09: a : b\r\n", HEAD_READABLE},
      {host + "Accept:\r\n", HEAD_READABLE},
      {"Host : rebind.example\r\n", HEAD_MALFORMED},  // read as no Host, served by us
      {"Host\t: rebind.example\r\n", HEAD_MALFORMED},
      {host + " Host: rebind.example\r\n", HEAD_MALFORMED},  // folded onto the line before
      {host + "\tX: y\r\n", HEAD_MALFORMED},
      {host + "NoColonHere\r\n", HEAD_MALFORMED},
      {host + ": no name\r\n", HEAD_MALFORMED},
      {host + "X(y): z\r\n", HEAD_MALFORMED},
      {"Host: 127.0.0.1\rHost: rebind.example\r\n", HEAD_MALFORMED},  // a CR that ends no line
      {host + "Content-Length: 5\r\nContent-Length: 5\r\n", HEAD_READABLE},
      {host + "Content-Length:5\r\ncontent-length:  5 \r\n", HEAD_READABLE},
      {host + "Content-Length: 5\r\nContent-Length: 6\r\n", HEAD_MALFORMED},
      {host + "Content-Length: 5\r\nCONTENT-LENGTH: 05\r\n", HEAD_MALFORMED},
      {host + "Content-Length: 5\r\nContent-Length: 5\r\nContent-Length: 50\r\n", HEAD_MALFORMED},
      {host + "Content-Length: 5\r\nContent-Length-X: 6\r\n", HEAD_READABLE},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(line + c.headers + "\r\n"), c.verdict) << c.headers;

  // Only the head counts: a body may hold anything.
  EXPECT_EQ(verdict(line + host + "Content-Length: 20\r\n\r\nContent-Length: 9\r\n x\r\0y"s), HEAD_READABLE);
  EXPECT_EQ(verdict(line + "Host: 127.0.0.1\0:9877\r\n\r\n"s), HEAD_MALFORMED) << "a NUL hides the rest";
  // Both line ends are read, but the blank line must be where every reader finds it.
  EXPECT_EQ(verdict("GET / HTTP/1.0\nHost: 127.0.0.1\n\n"), HEAD_READABLE);
  EXPECT_EQ(verdict("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\n"), HEAD_READABLE);
  EXPECT_EQ(verdict("GET / HTTP/1.1\nHost: 127.0.0.1\n\r\nHost: rebind.example\r\n\r\n"), HEAD_MALFORMED);

  // Every prefix of a good head waits for more; a malformed line is refused as soon as it is whole.
  const std::string full = line + host + "Content-Length: 3\r\n\r\n";
  for (size_t n = 0; n < full.size(); n++) EXPECT_EQ(verdict(full.substr(0, n)), HEAD_INCOMPLETE) << n;
  EXPECT_EQ(verdict(line + "Host : x\r\nAccept: */"), HEAD_MALFORMED);
}

TEST(RequestGuard, AHeadThatFillsTheRequestBufferIsTooLarge) {
  const size_t text_limit = REQUEST_SIZE - 1;
  const std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: ";
  const std::string filled = start + std::string(text_limit - start.size(), 'c');
  EXPECT_EQ(verdict(filled), HEAD_TOO_LARGE);
  EXPECT_EQ(verdict(filled.substr(0, text_limit - 1)), HEAD_INCOMPLETE);
  // A head that ends on the buffer's last byte fits, and so does one followed by body bytes.
  const std::string end = "\r\n\r\n";
  const std::string exact_fit = start + std::string(text_limit - start.size() - end.size(), 'c') + end;
  ASSERT_EQ(exact_fit.size(), text_limit);
  EXPECT_EQ(verdict(exact_fit), HEAD_READABLE);
  const std::string upload = "PUT /up/a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5000\r\n\r\n";
  EXPECT_EQ(verdict(upload + std::string(text_limit - upload.size(), 'b')), HEAD_READABLE);
}
