#include <gtest/gtest.h>

#include <string>

#include "server/request.h"

TEST(Request, TokensAreCutToTheirFields) {
  struct Case {
    std::string request, method, path;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", "GET", "/"},
      {"  \t GET\t\t/dl/3   HTTP/1.1", "GET", "/dl/3"},
      {"POST /shutdown HTTP/1.1", "POST", "/shutdown"},
      {"VERYLONGMETHOD /x", "VERYLONGM", "/x"},
      {"GET", "GET", ""},
      {"", "", ""},
      {"GET\r\n/ HTTP/1.1", "GET", "/"},
      {"GET /" + std::string(300, 'a') + " HTTP/1.1", "GET", "/" + std::string(254, 'a')},
  };
  for (const Case& c : cases) {
    char method[METHOD_SIZE], path[PATH_SIZE];
    parse_request_line(c.request.c_str(), method, path);
    EXPECT_EQ(method, c.method) << c.request;
    EXPECT_EQ(path, c.path) << c.request;
  }
}

TEST(Request, RoutesAreExactAndDownloadNumbersReadLikeAtoi) {
  struct Case {
    const char* path;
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
      {"", ROUTE_NONE, 0},
  };
  for (const Case& c : cases) {
    int index = 12345;
    EXPECT_EQ(route_path(c.path, &index), c.route) << c.path;
    if (c.route == ROUTE_DOWNLOAD) {
      EXPECT_EQ(index, c.index) << c.path;
    }
  }
}

TEST(Request, CompleteOnlyOnceTheBlankLineArrived) {
  const std::string full = "GET /dl/12 HTTP/1.1\r\nHost: x\r\nAccept-Language: en\r\n\r\n";
  for (size_t n = 0; n < full.size(); n++) EXPECT_FALSE(request_head_complete(full.substr(0, n).c_str())) << n;
  EXPECT_TRUE(request_head_complete(full.c_str()));
  EXPECT_TRUE(request_head_complete("GET / HTTP/1.0\n\n"));
}
