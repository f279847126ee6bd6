/*
 * Builds raw HTTP request heads as strings, parses them and compares the server's verdict with a
 * table of expected ones. It covers, in turn, which Host values are served, which requests may end
 * the session given the site they came from, and how the two checks combine once a route is known.
 * Both helpers take the whole request text, so a head that is cut short can be judged as well. The
 * tests share no state and each row is parsed afresh, so the order of rows does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/request_guard.h"
#include "test_support.h"

namespace {
// The parsed head is a named local because the check takes a pointer into it, which must stay
// valid until the verdict is back.
bool host_ok(const std::string& request) {
  ParsedHead parsed(request);
  return host_allowed(&parsed.head);
}
// No route is passed here: the verdict is only about where the request came from. guard_route ties
// it to the shutdown route in the last test.
bool shutdown_ok(const std::string& request) {
  ParsedHead parsed(request);
  return same_site_request(&parsed.head);
}
}  // namespace

TEST(RequestGuard, HostMustNameAnAddressOrLocalhost) {
  const std::string line = "GET /dl/0 HTTP/1.1\r\n";
  struct Case {
    std::string headers;  // between the request line and the blank line
    // An absent Host passes but an empty one does not, and two Host lines fail even when both say
    // 127.0.0.1.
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
  // The blank line is added here, so a row must end its own header lines; the empty row still
  // makes a whole head.
  for (const Case& c : cases) EXPECT_EQ(host_ok(line + c.headers + "\r\n"), c.allowed) << c.headers;

  // Only the header lines count: not the request line, nor anything after the blank line.
  EXPECT_TRUE(host_ok("GET / HTTP/1.1\r\n\r\nHost: rebind.example\r\n\r\n"));
  EXPECT_TRUE(host_ok("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nHost: rebind.example\r\n"));
  // The text Host: is part of the target here, so the head has no Host line and passes as one
  // without it.
  EXPECT_TRUE(host_ok("GET Host:rebind.example HTTP/1.1\r\n\r\n"));
  // Lines ended by a bare LF are split too; otherwise this Host would be overlooked and the
  // request would pass as having none.
  EXPECT_FALSE(host_ok("GET / HTTP/1.0\nHost: rebind.example\n\n"));
  // Headers cut off before their blank line may hide a Host: nothing is judged on them.
  const std::string full = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // The full text has 35 characters, so n stops at 33: both lines are whole there and only the
  // blank line is lacking.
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
  // One of these prefixes is the request line plus the whole Host line, 49 characters. With a
  // blank line it would pass like the first row, but until then a Sec-Fetch-Site line could still
  // follow.
  for (size_t n = 0; n + 1 < full.size(); n++) EXPECT_FALSE(shutdown_ok(full.substr(0, n))) << n;
}

// The Host check comes first: a foreign Host turns even ROUTE_NONE into ROUTE_MISDIRECTED, and a
// shutdown that fails both checks is reported as misdirected, not forbidden.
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
    // The request line is the same for all rows, since the guard is handed the route as an
    // argument.
    ParsedHead request("GET / HTTP/1.1\r\n" + c.headers + "\r\n");
    EXPECT_EQ(guard_route(&request.head, c.route), c.guarded) << c.headers << c.route;
  }
}
