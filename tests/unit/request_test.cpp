/*
 * Checks how a request target becomes a route and what the server then answers. The first tests
 * parse a made-up request line, pass the head to match_route and compare the fields of the
 * RouteMatch. The later ones run answer_request against a TestServer session and search the first
 * bytes of the answer, mostly through answer_to, which also releases it. Those tests set session
 * fields such as page_stamp directly and change them midway, so their statements depend on the
 * order they stand in.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

#include "server/download.h"
#include "server/request.h"
#include "server/route.h"
#include "test_support.h"

namespace {
// Sets of methods, one bit each, to compare with RouteMatch.methods.
const unsigned PAGE = method_bit(METHOD_GET) | method_bit(METHOD_HEAD);
const unsigned UPLOAD = method_bit(METHOD_PUT);
}  // namespace

// The number is read up to the first character that is no digit, so 0x5 gives 0 and 1?x=2 gives 1,
// and no digits at all give 0. One past the largest int, 2147483648, gives -1 instead of wrapping
// round, the same result as a written -1.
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
    // GET is sent for the upload path as well. The route still matches, because match_route
    // reports the methods a route takes and does not refuse by method.
    ParsedHead parsed("GET " + c.target + " HTTP/1.1\r\n\r\n");
    RouteMatch match;
    match_route(&parsed.head, &match);
    EXPECT_EQ(match.route, c.route) << c.target;
    EXPECT_FALSE(match.keyed) << c.target;
    // Uploads take PUT, an unmatched target takes nothing, and the other routes in this table take
    // GET and HEAD.
    EXPECT_EQ(match.methods, c.route == ROUTE_UPLOAD ? UPLOAD : c.route == ROUTE_NONE ? 0u : PAGE) << c.target;
    // The index in the other rows is only a filler and is not compared.
    if (c.route == ROUTE_DOWNLOAD) {
      EXPECT_EQ(match.index, c.index) << c.target;
    }
  }
}

// With the receiving key: the page (its query or a trailing slash allowed) and uploads, whose
// name ends at the query.
TEST(Request, KeyedTargetsAreThePageAndUploads) {
  // Key and name are expected exactly as they stand in the target, with no percent-decoding:
  // a%20b.txt keeps its %20. An empty key, as in /r//up/a.txt, still matches, so judging the key
  // is left to a later step.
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
    // This holds for the ROUTE_NONE row too: keyed tells that the target began with /r/ and a key,
    // not that a route was found.
    EXPECT_TRUE(match.keyed) << c.target;
    // The key is a span inside the request text with no terminator of its own, so it has to be
    // copied by length.
    EXPECT_EQ(std::string(match.key.at, match.key.len), c.key) << c.target;
    // A name is compared only for uploads; in the other rows it is left empty and ignored.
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
    // POST goes to every path here, so neither the route nor the key rule may depend on the
    // method.
    ParsedHead parsed("POST " + c.target + " HTTP/1.1\r\n\r\n");
    RouteMatch match;
    match_route(&parsed.head, &match);
    EXPECT_EQ(match.route, c.route) << c.target;
    EXPECT_EQ(match.key_use, c.key_use) << c.target;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. It expects keyed even where the path under the key is no route, as in
    // /r/k3y/pin?pin=1.
    EXPECT_EQ(match.keyed, c.target.rfind("/r/", 0) == 0) << c.target;
  }
}

// The page's stamp rides on the routes it writes links to; the page and the end-session link stay
// whole targets.
TEST(Request, TheLinkedRoutesTakeAQuery) {
  // An index of -1 means the row does not check it. A target such as /allx guards the other edge:
  // a route's path must be followed by its end, a slash where allowed, or the query, not by more
  // letters.
  struct Case {
    const char* target;
    Route route;
    int index;
  } cases[] = {
      {"/all?s=k7m2p9qx", ROUTE_ARCHIVE, -1},
      {"/all/12%20files.zip?s=k7m2p9qx", ROUTE_ARCHIVE, -1},
      {"/events?s=k7m2p9qx&v=3", ROUTE_EVENTS, -1},
      {"/thumb/3?s=k7m2p9qx", ROUTE_THUMB, 3},
      {"/dl/12?s=k7m2p9qx", ROUTE_DOWNLOAD, 12},
      {"/allx", ROUTE_NONE, -1},
      {"/eventsx", ROUTE_NONE, -1},
      {"/events/", ROUTE_NONE, -1},
      {"/?s=k7m2p9qx", ROUTE_NONE, -1},
      {"/shutdown?s=k7m2p9qx", ROUTE_NONE, -1},
  };
  for (const Case& c : cases) {
    ParsedHead parsed(std::string("GET ") + c.target + " HTTP/1.1\r\n\r\n");
    RouteMatch match;
    match_route(&parsed.head, &match);
    EXPECT_EQ(match.route, c.route) << c.target;
    if (c.index >= 0) {
      EXPECT_EQ(match.index, c.index) << c.target;
    }
  }
}

namespace {
const uint32_t PEER = 0x7F000001;

// The answer's bytes to `request`, as the connection would send them first ("" for none).
std::string answer_to(ShareSession* session, const std::string& request) {
  // The head must outlive the call, since answer_request works from a pointer to it.
  ParsedHead parsed(request);
  std::unique_ptr<Answer> a = std::make_unique<Answer>();
  answer_request(session, &parsed.head, PEER, a.get());
  // The bytes are copied out before the release below, and by length, so a zero byte among them
  // would not cut the text short.
  std::string bytes = a->kind == ANSWER_NONE ? "" : std::string(a->bytes, a->length);
  answer_release(a.get(), session);
  return bytes;
}

// An empty answer gives an empty status line, because find then returns npos and substr takes all
// there is.
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// The headers passed in must end their own lines; only the blank line is added after them.
std::string get_of(const std::string& target, const std::string& headers = "Accept-Language: en\r\n") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}
}  // namespace

// A link of another session's page gets 410 and a page that says to scan the new code, never a
// file; without a stamp a request is answered as ever. A session that has no stamp takes none.
TEST(Request, AStampOfAnotherSessionGetsGoneAndNeverAFile) {
  // The list alternates name and content, and index 0 is the first pair. Both contents hold the
  // word bytes, which the loop below looks for to tell that a file leaked into a 410 answer.
  TestServer server({"a.txt", "alpha bytes", "b.txt", "bravo bytes"});
  // The stamp must match as a whole: one character fewer or one more gets 410, and so does an
  // empty one. A parameter named ss is not taken for s.
  snprintf(server.session.page_stamp, sizeof server.session.page_stamp, "k7m2p9qx");
  struct Case {
    const char* target;
    const char* status;
  } cases[] = {
      {"/dl/0", "HTTP/1.1 200 OK"},
      {"/dl/0?s=k7m2p9qx", "HTTP/1.1 200 OK"},
      {"/dl/0?x=1&s=k7m2p9qx", "HTTP/1.1 200 OK"},
      {"/dl/0?s=k7m2p9qx&r=2", "HTTP/1.1 200 OK"},
      {"/dl/0?ss=zzzzzzzz", "HTTP/1.1 200 OK"},
      {"/dl/0?s=zzzzzzzz", "HTTP/1.1 410 Gone"},
      {"/dl/0?x=1&s=zzzzzzzz", "HTTP/1.1 410 Gone"},
      {"/dl/0?s=k7m2p9q", "HTTP/1.1 410 Gone"},
      {"/dl/0?s=k7m2p9qxx", "HTTP/1.1 410 Gone"},
      {"/dl/0?s=", "HTTP/1.1 410 Gone"},
      {"/dl/0?s=zzzzzzzz&s=k7m2p9qx", "HTTP/1.1 410 Gone"},  // the first one counts
      {"/all", "HTTP/1.1 200 OK"},
      {"/all?s=k7m2p9qx", "HTTP/1.1 200 OK"},
      {"/all/2%20files.zip?s=zzzzzzzz", "HTTP/1.1 410 Gone"},
      {"/all?s=zzzzzzzz", "HTTP/1.1 410 Gone"},
      {"/thumb/0?s=zzzzzzzz", "HTTP/1.1 410 Gone"},
      {"/events?s=zzzzzzzz", "HTTP/1.1 410 Gone"},
      {"/events?s=k7m2p9qx", "HTTP/1.1 200 OK"},
  };
  for (const Case& c : cases) {
    const std::string answer = answer_to(&server.session, get_of(c.target));
    EXPECT_EQ(status_line(answer), c.status) << c.target;
    // Only the rows that expect 410 are searched for the notice and for signs of a file.
    if (strstr(c.status, "410")) {
      EXPECT_NE(answer.find("This page is from a session that has ended: scan the new code"), std::string::npos);
      EXPECT_EQ(answer.find("bytes"), std::string::npos) << c.target << ": a file's bytes";
      EXPECT_EQ(answer.find("Content-Disposition"), std::string::npos) << c.target;
    }
  }
  // The notice follows Accept-Language. Its accented letters are written as UTF-8 bytes, and the g
  // and n after the escapes are no hex digits, so they end them.
  const std::string spanish = answer_to(&server.session, get_of("/dl/1?s=zzzzzzzz", "Accept-Language: es\r\n"));
  EXPECT_NE(spanish.find("Esta p\xC3\xA1gina es de una sesi\xC3\xB3n que ha terminado"), std::string::npos);
  // Skipping 16 characters passes the header's name, colon and space, and stoul stops at the CR.
  // An accented letter counts as two on both sides, since the length is in bytes.
  EXPECT_EQ(body_of(spanish).size(), std::stoul(spanish.substr(spanish.find("Content-Length: ") + 16)))
      << "the length is the body's";
  EXPECT_EQ(status_line(answer_to(&server.session, "HEAD /dl/0?s=zzzzzzzz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")),
            "HTTP/1.1 410 Gone");

  // From here on the session has no stamp, so the very link that got 200 in the table gets 410.
  // This has to come after the loop, which needs the stamp.
  server.session.page_stamp[0] = '\0';
  EXPECT_EQ(status_line(answer_to(&server.session, get_of("/dl/0?s=k7m2p9qx"))), "HTTP/1.1 410 Gone");
  EXPECT_EQ(status_line(answer_to(&server.session, get_of("/dl/0"))), "HTTP/1.1 200 OK");
}

// A file taken out of the share while serving keeps its index, which then names nothing: its
// download and thumbnail are not found, its row, its place in the archive and its share of the
// archive's count and size go, and the others keep their indices. Every link carries the stamp.
TEST(Request, AFileTakenOutIsGoneFromThePageTheArchiveAndItsIndex) {
  TestServer server({"a.txt", "alpha", "b.txt", "bravo", "c.txt", "charlie"});
  snprintf(server.session.page_stamp, sizeof server.session.page_stamp, "k7m2p9qx");
  // Set before anything is removed, because the indices are to be kept for a removal during
  // serving.
  server.session.serving = 1;
  // Taken before the removal, to show that the count starts at 3 and that the 2 found later comes
  // from removing a file.
  const std::string whole_page = answer_to(&server.session, get_of("/"));
  EXPECT_NE(whole_page.find("Download all (3 files)"), std::string::npos);
  session_remove_path(&server.session, 1);

  // A removed index gets 404 with or without the right stamp: the stamp is current, only the file
  // is gone. That differs from index 3, which was never in the list.
  EXPECT_EQ(status_line(answer_to(&server.session, get_of("/dl/1"))), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(status_line(answer_to(&server.session, get_of("/dl/1?s=k7m2p9qx"))), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(status_line(answer_to(&server.session, get_of("/thumb/1"))), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(answer_to(&server.session, get_of("/dl/3")), "") << "past the list: no answer, as before";
  // Had the list closed up after the removal, c.txt would now answer at index 1 and this request
  // would be past the end.
  const std::string c = answer_to(&server.session, get_of("/dl/2"));
  EXPECT_NE(c.find("filename=\"c.txt\""), std::string::npos) << "the next file kept its index";

  const std::string page = answer_to(&server.session, get_of("/"));
  EXPECT_NE(page.find("href='/dl/0?s=k7m2p9qx'"), std::string::npos);
  EXPECT_EQ(page.find("/dl/1"), std::string::npos);
  EXPECT_NE(page.find("href='/dl/2?s=k7m2p9qx'"), std::string::npos);
  EXPECT_EQ(page.find("b.txt"), std::string::npos);
  EXPECT_NE(page.find("Download all (2 files)"), std::string::npos);
  EXPECT_NE(page.find(".zip?s=k7m2p9qx'"), std::string::npos) << "the archive's link carries the stamp";
  EXPECT_NE(page.find("data-s=\"k7m2p9qx\""), std::string::npos) << "the stream carries it";
  // The version is compared with the session's own counter, not a fixed number. Nothing changes
  // the list between building the page and reading the counter, so the two must agree.
  EXPECT_NE(page.find("data-v=\"" + std::to_string(server.session.list_version.load()) + "\""), std::string::npos);

  const std::string archive = answer_to(&server.session, get_of("/all"));
  // The announced length comes from this first answer and the body from a second one below. They
  // can be compared because the session stays the same in between.
  const int64_t length = std::stoll(archive.substr(archive.find("Content-Length: ") + 16));
  ParsedHead parsed(get_of("/all"));
  std::unique_ptr<Answer> a = std::make_unique<Answer>();
  // Done by hand because answer_to releases the answer before its body could be read.
  answer_request(&server.session, &parsed.head, PEER, a.get());
  // Stops the test here if there is no file answer, since the loop below reads from its download.
  ASSERT_EQ(a->kind, ANSWER_FILE);
  std::string body;
  char chunk[4096];
  // Each call gives at most 4096 bytes and 0 ends the loop, so got is the size to append, not the
  // size of the buffer.
  for (size_t got; (got = download_read(&a->download, chunk, sizeof chunk)) > 0;) body.append(chunk, got);
  answer_release(a.get(), &server.session);
  // The size must fall with the removed file as well; a length that still counted b.txt would
  // leave a client waiting for bytes that never come.
  EXPECT_EQ((int64_t)body.size(), length);
  // The contents can be searched for as plain text because the archive holds them uncompressed.
  EXPECT_NE(body.find("alpha"), std::string::npos);
  EXPECT_NE(body.find("charlie"), std::string::npos);
  EXPECT_EQ(body.find("bravo"), std::string::npos);
  EXPECT_EQ(body.find("b.txt"), std::string::npos);

  // Removes a.txt, so only c.txt is left, still under index 2 after two removals before it.
  session_remove_path(&server.session, 0);
  const std::string one_left = answer_to(&server.session, get_of("/"));
  EXPECT_EQ(one_left.find("btn-all"), std::string::npos) << "one file left needs no archive";
  EXPECT_NE(one_left.find("/dl/2?s=k7m2p9qx"), std::string::npos);
}
