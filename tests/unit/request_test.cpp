#include <gtest/gtest.h>

#include <string>

#include "server/route.h"
#include "test_support.h"

namespace {
const unsigned PAGE = method_bit(METHOD_GET) | method_bit(METHOD_HEAD);
const unsigned UPLOAD = method_bit(METHOD_PUT);
}  // namespace

TEST(Request, RoutesAreExactAndDownloadNumbersReadLikeAtoi) {
  struct Case {
    std::string target;
    Route route;
    int index;  // for downloads
  } cases[] = {
      {"/", ROUTE_INDEX, 0},
      {"/?lang=en", ROUTE_NONE, 0},
      {"/index.html", ROUTE_NONE, 0},
      {"//", ROUTE_NONE, 0},
      {"/shutdown", ROUTE_SHUTDOWN, 0},
      {"/Shutdown", ROUTE_NONE, 0},
      {"/shutdown/", ROUTE_NONE, 0},
      {"/shutdown?now", ROUTE_NONE, 0},
      {"/DL/0", ROUTE_NONE, 0},
      {"/dl/0", ROUTE_DOWNLOAD, 0},
      {"/dl/1", ROUTE_DOWNLOAD, 1},
      {"/dl/", ROUTE_DOWNLOAD, 0},
      {"/dl/x", ROUTE_DOWNLOAD, 0},
      {"/dl/0x5", ROUTE_DOWNLOAD, 0},
      {"/dl/01", ROUTE_DOWNLOAD, 1},
      {"/dl/1?x=2", ROUTE_DOWNLOAD, 1},
      {"/dl/+2", ROUTE_DOWNLOAD, 2},
      {"/dl/-1", ROUTE_DOWNLOAD, -1},
      {"/dl/-0", ROUTE_DOWNLOAD, 0},
      {"/dl/2147483647", ROUTE_DOWNLOAD, 2147483647},
      {"/dl/2147483648", ROUTE_DOWNLOAD, -1},
      {"/dl/99999999999", ROUTE_DOWNLOAD, -1},
      {"/dl/99999999999999999999999999", ROUTE_DOWNLOAD, -1},
      {"/dl/" + std::string(300, '0') + "1", ROUTE_DOWNLOAD, 1},  // the whole target counts
      {"/up/a.txt", ROUTE_UPLOAD, 0},
      {"", ROUTE_NONE, 0},
  };
  for (const Case& c : cases) {
    ParsedHead parsed("GET " + c.target + " HTTP/1.1\r\n\r\n");
    RouteMatch match;
    match_route(&parsed.head, &match);
    EXPECT_EQ(match.route, c.route) << c.target;
    EXPECT_FALSE(match.keyed) << c.target;
    EXPECT_EQ(match.methods, c.route == ROUTE_UPLOAD ? UPLOAD : c.route == ROUTE_NONE ? 0u : PAGE) << c.target;
    if (c.route == ROUTE_DOWNLOAD) {
      EXPECT_EQ(match.index, c.index) << c.target;
    }
  }
}

// With the receiving key: the page (its query or a trailing slash allowed) and uploads, whose
// name ends at the query.
TEST(Request, KeyedTargetsAreThePageAndUploads) {
  struct Case {
    std::string target;
    Route route;
    std::string key, name;
  } cases[] = {
      {"/r/k3y", ROUTE_INDEX, "k3y", ""},
      {"/r/k3y/", ROUTE_INDEX, "k3y", ""},
      {"/r/k3y?lang=en", ROUTE_INDEX, "k3y", ""},
      {"/r/k3y/?lang=en", ROUTE_INDEX, "k3y", ""},
      {"/r/k3y/up/a%20b.txt", ROUTE_UPLOAD, "k3y", "a%20b.txt"},
      {"/r/k3y/up/a.txt?t=1#x", ROUTE_UPLOAD, "k3y", "a.txt"},
      {"/r/k3y/up/", ROUTE_UPLOAD, "k3y", ""},
      {"/r//up/a.txt", ROUTE_UPLOAD, "", "a.txt"},
      {"/r/k3y/dl/0", ROUTE_DOWNLOAD, "k3y", ""},
      {"/r/k3y//", ROUTE_NONE, "k3y", ""},
  };
  for (const Case& c : cases) {
    ParsedHead parsed("PUT " + c.target + " HTTP/1.1\r\n\r\n");
    RouteMatch match;
    match_route(&parsed.head, &match);
    EXPECT_EQ(match.route, c.route) << c.target;
    EXPECT_TRUE(match.keyed) << c.target;
    EXPECT_EQ(std::string(match.key.at, match.key.len), c.key) << c.target;
    if (c.route == ROUTE_UPLOAD) {
      EXPECT_EQ(std::string(match.name.at, match.name.len), c.name) << c.target;
      EXPECT_EQ(match.methods, UPLOAD) << c.target;
    }
  }
}

// One table holds every path: each says whether it is served without the key, only under it,
// refused without it, or refused without it while the share is private; and a path of one kind
// is no path at all in the other place.
TEST(Request, EveryPathSaysHowItTakesTheKey) {
  struct Case {
    std::string target;
    Route route;
    KeyUse key_use;
  } cases[] = {
      {"/", ROUTE_INDEX, KEY_WHEN_PRIVATE},
      {"/r/k3y", ROUTE_INDEX, KEY_ONLY},
      {"/r/k3y/", ROUTE_INDEX, KEY_ONLY},
      {"/r/k3y/#top", ROUTE_NONE, KEY_NOT_TAKEN},
      {"/up/a.txt", ROUTE_UPLOAD, KEY_NEEDED},
      {"/r/k3y/up/a.txt", ROUTE_UPLOAD, KEY_NEEDED},
      {"/text", ROUTE_MESSAGE_IN, KEY_NEEDED},
      {"/r/k3y/text", ROUTE_MESSAGE_IN, KEY_NEEDED},
      {"/r/k3y/text?x", ROUTE_NONE, KEY_NOT_TAKEN},
      {"/events", ROUTE_EVENTS, KEY_WHEN_PRIVATE},
      {"/r/k3y/events", ROUTE_EVENTS, KEY_WHEN_PRIVATE},
      {"/shutdown", ROUTE_SHUTDOWN, KEY_WHEN_PRIVATE},
      {"/r/k3y/shutdown", ROUTE_SHUTDOWN, KEY_WHEN_PRIVATE},
      {"/dl/3", ROUTE_DOWNLOAD, KEY_WHEN_PRIVATE},
      {"/r/k3y/dl/3", ROUTE_DOWNLOAD, KEY_WHEN_PRIVATE},
      {"/thumb/0", ROUTE_THUMB, KEY_WHEN_PRIVATE},
      {"/r/k3y/thumb/0", ROUTE_THUMB, KEY_WHEN_PRIVATE},
      {"/r/k3y/all", ROUTE_ARCHIVE, KEY_WHEN_PRIVATE},
      {"/r/k3y/all/a.zip", ROUTE_ARCHIVE, KEY_WHEN_PRIVATE},
      {"/pin?pin=123456", ROUTE_PIN, KEY_NOT_TAKEN},
      {"/pin", ROUTE_PIN, KEY_NOT_TAKEN},
      {"/r/k3y/pin?pin=1", ROUTE_NONE, KEY_NOT_TAKEN},
  };
  for (const Case& c : cases) {
    ParsedHead parsed("POST " + c.target + " HTTP/1.1\r\n\r\n");
    RouteMatch match;
    match_route(&parsed.head, &match);
    EXPECT_EQ(match.route, c.route) << c.target;
    EXPECT_EQ(match.key_use, c.key_use) << c.target;
    EXPECT_EQ(match.keyed, c.target.rfind("/r/", 0) == 0) << c.target;
  }
}
