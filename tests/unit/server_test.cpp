// The server over real loopback sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/files.h"
#include "server/answers.h"
#include "server/download.h"
#include "server/connection.h"
#include "server/listener.h"
#include "server/request.h"
#include "test_support.h"

namespace {
// Whether an answer's Content-Length is the length of its body.
bool length_is_right(const std::string& answer) {
  size_t at = answer.find("Content-Length: ");
  return at != std::string::npos && std::stoul(answer.substr(at + 16)) == body_of(answer).size();
}
}  // namespace

TEST(Server, AnswersEachRouteAndNothingElse) {
  std::string big = pattern_bytes(40000);
  TestServer server({"a.txt", "hello", "big.bin", big, "gone.txt", "<missing>"});
  ASSERT_EQ(server.start(), 0);
  int port = server.session.port;

  std::string index = get(port, "/");
  EXPECT_EQ(index.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n", 0), 0u) << index;
  EXPECT_NE(index.find("Descargar a.txt"), std::string::npos);
  EXPECT_NE(index.find("<a href='/dl/2' class='btn btn-download f' aria-label='"), std::string::npos);
  EXPECT_NE(index.find("Descargar gone.txt</span><span class='fs'></span>"), std::string::npos) << "no size to show";
  EXPECT_NE(index.find("Descargar big.bin</span><span class='fs'>40 kB</span>"), std::string::npos);
  EXPECT_NE(get(port, "/", "Accept-Language: en-US\r\n").find("Download big.bin"), std::string::npos);
  // Chromium is told to keep big.bin; another browser is told nothing.
  const char* chrome =
      "User-Agent: Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/124.0.0.0 Mobile Safari/537.36\r\n";
  EXPECT_NE(get(port, "/", chrome).find("<p class='keep'>Chrome puede decir"), std::string::npos);
  EXPECT_EQ(index.find("class='keep'"), std::string::npos);
  {
    // Pictures alone: one is let through as it is, two bring the archive, a zip, which Chromium questions.
    TestServer one({"a.jpg", "jpeg"});
    ASSERT_EQ(one.start(), 0);
    EXPECT_EQ(get(one.session.port, "/", chrome).find("class='keep'"), std::string::npos);
    TestServer two({"a.jpg", "jpeg", "b.png", "png"});
    ASSERT_EQ(two.start(), 0);
    const std::string page = get(two.session.port, "/", chrome);
    EXPECT_NE(page.find("btn-all"), std::string::npos);
    EXPECT_NE(page.find("class='keep'"), std::string::npos);
  }
  // No thumbnails here: the portable build has no maker, and says so at once.
  EXPECT_EQ(get(port, "/thumb/0"), "HTTP/1.1 404 Not Found\r\nContent-Length: 14\r\n\r\nFile not found");

  std::string small = get(port, "/dl/0");
  EXPECT_NE(small.find(
                "Content-Disposition: attachment; filename=\"a.txt\"; filename*=UTF-8''a.txt\r\nContent-Length: 5\r\n"),
            std::string::npos);
  EXPECT_EQ(body_of(small), "hello");
  EXPECT_EQ(body_of(get(port, "/dl/1")), big);
  EXPECT_EQ(get(port, "/dl/2"), "HTTP/1.1 404 Not Found\r\nContent-Length: 14\r\n\r\nFile not found");

  for (const char* silent :
       {"/dl/3", "/dl/-1", "/dl/99999999999", "/?lang=en", "/index.html", "/Shutdown", "/shutdown/"})
    EXPECT_EQ(get(port, silent), "") << silent;
  EXPECT_EQ(server.session.running.load(), 1);
}

// A method the path does not serve is told so, with the methods it does serve; a request that
// brings a body gets an answer wherever it goes, and the session and the files stay as they were.
TEST(Server, MethodsAPathDoesNotServeGet405) {
  TestServer server({"a.txt", "hello"});
  ASSERT_EQ(server.start(), 0);
  int port = server.session.port;
  const std::string key_path = std::string("/r/") + TEST_RECEIVE_KEY;
  const std::string not_allowed = "HTTP/1.1 405 Method Not Allowed";
  struct Case {
    std::string request;  // the Host line is added after the request line
    std::string status, allow;
  } cases[] = {
      {"DELETE /dl/0 HTTP/1.1\r\n\r\n", not_allowed, "GET, HEAD"},
      {"POST /dl/0 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", not_allowed, "GET, HEAD"},
      {"PUT /dl/7 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", not_allowed, "GET, HEAD"},
      {"PUT / HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n", not_allowed, "GET, HEAD"},  // curl -T
      {"OPTIONS / HTTP/1.1\r\n\r\n", not_allowed, "GET, HEAD"},
      {"POST /shutdown HTTP/1.1\r\n\r\n", not_allowed, "GET, HEAD"},
      {"PUT " + key_path + " HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", not_allowed, "GET, HEAD"},
      {"GET /up/a.txt HTTP/1.1\r\n\r\n", not_allowed, "PUT"},
      {"POST " + key_path + "/up/a.txt HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", not_allowed, "PUT"},
      {"PUT /elsewhere HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", not_allowed, ""},
      {"POST /elsewhere HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", not_allowed, ""},
      {"DELETE /elsewhere HTTP/1.1\r\n\r\n", "", ""},                                            // as any unknown path
      {"PUT /up/a.txt HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 403 Forbidden", ""},  // no key
      {"HEAD /dl/0 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", ""},
  };
  for (const Case& c : cases) {
    std::string request = c.request;
    request.insert(request.find("\r\n") + 2, "Host: 127.0.0.1\r\n");
    const std::string answer = http_exchange(port, request);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status) << c.request;
    if (c.status != not_allowed) continue;
    EXPECT_NE(answer.find("\r\nAllow: " + c.allow + "\r\n"), std::string::npos) << c.request;
    EXPECT_EQ(body_of(answer), "Method not allowed") << c.request;
    EXPECT_TRUE(length_is_right(answer)) << c.request;
  }
  EXPECT_EQ(server.session.running.load(), 1);
  EXPECT_EQ(body_of(get(port, "/dl/0")), "hello");
}

TEST(Server, ShutdownAnswersInTheRequestsLanguageAndEndsTheLoop) {
  struct Case {
    std::string headers;
    const char* heading;
  } cases[] = {{"Accept-Language: en\r\n", "<h1>SESSION TERMINATED</h1>"}, {"", "<h1>SESI\xC3\x93N TERMINADA</h1>"}};
  for (const Case& c : cases) {
    TestServer server;
    ASSERT_EQ(server.start(), 0);
    std::string answer = get(server.session.port, "/shutdown", c.headers);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n<html>", 0), 0u);
    EXPECT_NE(answer.find(c.heading), std::string::npos) << answer;
    for (int i = 0; i < 500 && server.session.running.load() != 0; i++) sleep_ms(10);
    EXPECT_EQ(server.session.running.load(), 0);
  }
}

TEST(Server, SplitRequestsAndSilentClients) {
  std::vector<std::string> files;
  for (int i = 0; i < 13; i++)
    files.insert(files.end(), {"f" + std::to_string(i) + ".txt", "file " + std::to_string(i)});
  TestServer server(files);
  ASSERT_EQ(server.start(), 0);
  int port = server.session.port;

  // A client that connects and goes away without a byte, then one that stays silent.
  net_close(test_connect(port));
  NetSocket silent = test_connect(port);

  // Two sends: that a piece of a head waits for the rest is proven without a socket
  // (connection_test); here the pieces cross real sockets.
  NetSocket split = test_connect(port);
  const std::string first = "GET /dl/1", rest = "2 HTTP/1.1\r\nAccept-Language: en\r\n\r\n";
  test_send_all(split, first.data(), first.size());
  test_send_all(split, rest.data(), rest.size());
  std::string answer;
  char buf[4096];
  for (int got; (got = net_recv(split, buf, sizeof buf)) > 0;) answer.append(buf, (size_t)got);
  net_close(split);
  net_close(silent);
  EXPECT_EQ(body_of(answer), "file 12");
}

TEST(Server, PortSearchSkipsTakenPortsAndGivesUpAfterAHundred) {
  std::vector<NetSocket> blockers;
  auto block = [&](int port) {
    NetSocket s = net_tcp_socket();
    net_set_listen_options(s);  // as the listener does: a port in TIME_WAIT is free to it
    if (net_bind_any(s, port) == 0 && net_listen(s) == 0) {
      blockers.push_back(s);
      return true;
    }
    net_close(s);
    return false;
  };
  auto release = [&] {
    for (NetSocket s : blockers) net_close(s);
    blockers.clear();
  };
  // A range of a hundred ports that this test holds whole; another program may hold one of a
  // range, so several are tried, below the systems' ranges of ephemeral ports that busy clients use.
  int first = -1;
  for (int attempt = 0; attempt < 40 && first < 0; attempt++) {
    int candidate = 20000 + (test_free_port() % 100) * 100;
    int p = candidate;
    while (p < candidate + PORT_TRIES && block(p)) p++;
    if (p == candidate + PORT_TRIES) first = candidate;
    release();
  }
#ifdef _WIN32
  // Wine refuses to let one program hold a hundred listeners at once in this range.
  if (first < 0) GTEST_SKIP() << "no range of a hundred free ports to hold";
#endif
  ASSERT_GE(first, 0) << "no range of a hundred free ports to hold";

  for (int p = first; p < first + 4; p++) ASSERT_TRUE(block(p));
  {
    TestServer server;
    ASSERT_EQ(open_listener(&server.session, first), 0);
    EXPECT_EQ(server.session.port, first + 4);
  }
  for (int p = first + 4; p < first + PORT_TRIES; p++) ASSERT_TRUE(block(p)) << p;
  {
    TestServer server;
    server.session.running.store(7);
    EXPECT_EQ(open_listener(&server.session, first), NO_FREE_PORT);
    EXPECT_EQ(server.session.port, 0);
    EXPECT_EQ(server.session.listen_socket, NET_INVALID_SOCKET);
    EXPECT_EQ(server.session.running.load(), 7);
  }
  release();
}

TEST(Server, StopReturnsWhileAcceptBlocksOrAClientIdles) {
  for (bool idle_client : {false, true}) {
    TestServer server;
    ASSERT_EQ(server.start(), 0);
    NetSocket idle = idle_client ? test_connect(server.session.port) : NET_INVALID_SOCKET;
    sleep_ms(50);
    int64_t start = monotonic_ms();
    stop_server(&server.session);
    int64_t took = monotonic_ms() - start;
    // Bounded by the receive limit and the close linger, never by the client.
    EXPECT_LT(took, RECEIVE_LIMIT_MS + CLOSE_LINGER_MS + 2000) << (idle_client ? "idle client" : "accept");
    EXPECT_EQ(server.session.server_thread, 0u);
    if (idle != NET_INVALID_SOCKET) net_close(idle);
  }
}

TEST(Server, RangesResumeDownloads) {
  std::string data = pattern_bytes(3 << 20);
  TestServer server({"v.mp4", data, "empty.bin", ""});
  ASSERT_EQ(server.start(), 0);
  int port = server.session.port;
  std::string whole = get(port, "/dl/0");
  size_t lm = whole.find("Last-Modified: ");
  ASSERT_NE(lm, std::string::npos);
  std::string date = whole.substr(lm + 15, HTTP_DATE_SIZE - 1);
  EXPECT_NE(whole.find("Accept-Ranges: bytes\r\n"), std::string::npos);
  size_t tag_at = whole.find("\r\nETag: \"");
  ASSERT_NE(tag_at, std::string::npos);
  std::string etag = whole.substr(tag_at + 8, whole.find("\r\n", tag_at + 2) - tag_at - 8);
  EXPECT_EQ(etag.rfind("\"300000-", 0), 0u) << etag;  // the size in hex, then the time
  EXPECT_NE(whole.find("\r\nDate: "), std::string::npos);

  struct Case {
    std::string headers;
    const char* status;
    std::string content_range;
    size_t first, count;
  } cases[] = {
      {"Range: bytes=1000-1999\r\n", "206 Partial Content", "bytes 1000-1999/3145728", 1000, 1000},
      {"Range: bytes=3000000-\r\n", "206 Partial Content", "bytes 3000000-3145727/3145728", 3000000, 145728},
      {"Range: bytes=-10\r\n", "206 Partial Content", "bytes 3145718-3145727/3145728", 3145718, 10},
      {"Range: bytes=3145728-\r\n", "416 Range Not Satisfiable", "bytes */3145728", 0, 0},
      {"Range: bytes=0-1,5-6\r\n", "200 OK", "", 0, 3145728},
      {"Range: bytes=10-\r\nIf-Range: " + date + "\r\n", "206 Partial Content", "bytes 10-3145727/3145728", 10,
       3145718},
      {"Range: bytes=10-\r\nIf-Range: Thu, 01 Jan 1970 00:00:00 GMT\r\n", "200 OK", "", 0, 3145728},
      {"Range: bytes=20-\r\nIf-Range: " + etag + "\r\n", "206 Partial Content", "bytes 20-3145727/3145728", 20,
       3145708},
      {"Range: bytes=20-\r\nIf-Range: W/" + etag + "\r\n", "200 OK", "", 0, 3145728},
  };
  for (const Case& c : cases) {
    std::string answer = get(port, "/dl/0", c.headers);
    EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status + "\r\n", 0), 0u) << c.headers;
    if (!c.content_range.empty()) {
      EXPECT_NE(answer.find("Content-Range: " + c.content_range + "\r\n"), std::string::npos) << c.headers;
    }
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(c.count) + "\r\n"), std::string::npos) << c.headers;
    EXPECT_TRUE(body_of(answer) == data.substr(c.first, c.count)) << c.headers;
  }
  std::string empty = get(port, "/dl/1", "Range: bytes=0-\r\n");
  EXPECT_EQ(empty.rfind("HTTP/1.1 416 Range Not Satisfiable\r\n", 0), 0u);
  EXPECT_NE(empty.find("Content-Range: bytes */0\r\n"), std::string::npos);
}

TEST(Server, ARequestForAnotherHostNameGets421AndNoFileBytes) {
  TestServer server({"secret.txt", "top secret"});
  ASSERT_EQ(server.start(), 0);
  int port = server.session.port;
  std::string p = std::to_string(port);
  // What a page on a name rebound to this address sends: the name, and same-origin as it sees it.
  for (const std::string& host :
       {"rebind.example:" + p, std::string("rebind.example"), "127.0.0.1.rebind.example:" + p})
    for (const char* path : {"/dl/0", "/", "/shutdown", "/other"}) {
      std::string answer = http_exchange(
          port, std::string("GET ") + path + " HTTP/1.1\r\nHost: " + host + "\r\nSec-Fetch-Site: same-origin\r\n\r\n");
      EXPECT_EQ(answer, MISDIRECTED_ANSWER) << host << path;
      ASSERT_EQ(server.session.running.load(), 1) << host << path;
    }
  EXPECT_TRUE(length_is_right(MISDIRECTED_ANSWER));
  for (const std::string& host : {"127.0.0.1:" + p, "localhost:" + p, "[::1]:" + p})
    EXPECT_EQ(body_of(http_exchange(port, "GET /dl/0 HTTP/1.1\r\nHost: " + host + "\r\n\r\n")), "top secret") << host;
}

TEST(Server, ShutdownAskedByAnotherSiteGets403AndTheSessionGoesOn) {
  TestServer server;
  ASSERT_EQ(server.start(), 0);
  int port = server.session.port;
  std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const char* foreign[] = {
      "Sec-Fetch-Site: cross-site\r\nOrigin: http://evil.example\r\n",  // <img src=".../shutdown"> elsewhere
      "Sec-Fetch-Site: same-site\r\n",
      "Origin: http://evil.example\r\n",  // browsers without Sec-Fetch-Site
      "Referer: http://evil.example/page.html\r\n",
  };
  for (const char* headers : foreign) {
    std::string answer = http_exchange(port, "GET /shutdown HTTP/1.1\r\n" + host + headers + "\r\n");
    EXPECT_EQ(answer, FORBIDDEN_ANSWER) << headers;
    // The shutdown answer ends only after running is cleared: checked now, it is final.
    ASSERT_EQ(server.session.running.load(), 1) << headers;
    EXPECT_EQ(get(port, "/").rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
  }
  EXPECT_TRUE(length_is_right(FORBIDDEN_ANSWER));

  // The page's own end-session link, as a browser follows it.
  std::string own = "Sec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:" + std::to_string(port) + "/\r\n";
  std::string answer = http_exchange(port, "GET /shutdown HTTP/1.1\r\n" + host + own + "\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  for (int i = 0; i < 500 && server.session.running.load() != 0; i++) sleep_ms(10);
  EXPECT_EQ(server.session.running.load(), 0);
}

TEST(Server, WhatIsNoRegularFileGets404AndServingGoesOn) {
  TestServer server({"a.txt", "hello"});
  std::vector<std::string> odd = {server.folder};
#ifdef _WIN32
  std::string pipe_name = "\\\\.\\pipe\\ferry-server-test-" + std::to_string(GetCurrentProcessId());
  HANDLE pipe =
      CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  odd.insert(odd.end(), {pipe_name, "CON", "NUL"});
#else
  // Let go only long after the client gave up on an answer, so that a server thread stuck on it
  // fails the test and can still be stopped.
  TestFifo fifo(server.folder + "/fifo", 15000);
  odd.insert(odd.end(), {fifo.path, "/dev/zero"});
#endif
  for (const std::string& path : odd) session_add_path(&server.session, path.c_str());
  ASSERT_EQ(server.start(), 0);
  int port = server.session.port;
  for (size_t i = 0; i < odd.size(); i++) {
    EXPECT_EQ(get(port, "/dl/" + std::to_string(i + 1)), NOT_FOUND_ANSWER) << odd[i];
    EXPECT_EQ(body_of(get(port, "/dl/0")), "hello") << odd[i];
  }
  stop_server(&server.session);  // while the FIFO still exists to let a stuck reader go
#ifdef _WIN32
  CloseHandle(pipe);
#endif
}
