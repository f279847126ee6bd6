// The request's head, read once: every prefix of a head waits for more, what cannot be read one
// way only is refused, and the record holds the method, the target and the header lines.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "server/request_head.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {
HeadVerdict verdict(const std::string& request) { return ParsedHead(request).head.verdict; }
std::string text_of(Span s) { return s.at ? std::string(s.at, s.len) : "<absent>"; }
}  // namespace

TEST(RequestHead, EveryPrefixOfAWholeHeadWaitsForMore) {
  const std::string heads[] = {
      "GET /dl/12 HTTP/1.1\r\nHost: 127.0.0.1:9877\r\nAccept-Language: en\r\nRange: bytes=0-\r\n\r\n",
      "PUT /up/a.txt HTTP/1.1\r\nHost: 127.0.0.1:9877\r\nContent-Length: 3\r\n\r\n",
      "GET / HTTP/1.0\n\n",
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\n",
      "\r\n\r\n",
  };
  for (const std::string& whole : heads) {
    for (size_t n = 0; n < whole.size(); n++) {
      ParsedHead prefix(whole.substr(0, n));
      EXPECT_EQ(prefix.head.verdict, HEAD_INCOMPLETE) << n << " of " << whole;
      EXPECT_EQ(prefix.head.length, 0u) << n << " of " << whole;
    }
    ParsedHead with_body(whole + "abc\r\n\r\n");  // the body's first bytes came with the head
    EXPECT_EQ(with_body.head.verdict, HEAD_READABLE) << whole;
    EXPECT_EQ(with_body.head.length, whole.size()) << whole;
  }
}

// A head that two readers could read two ways (one seeing a Host or a length, the other not) is
// refused before its Host is looked at; one that cannot fit the buffer gets 431.
TEST(RequestHead, AHeadIsJudgedBeforeAnythingInItIsBelieved) {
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

  // A malformed line is refused as soon as it is whole, and a NUL at once.
  EXPECT_EQ(verdict(line + "Host : x\r\nAccept: */"), HEAD_MALFORMED);
  EXPECT_EQ(verdict(line + "Host: 127.0\0"s), HEAD_MALFORMED);
  // The request line is one line: a target on the next one is a line that is no header.
  EXPECT_EQ(verdict("GET\r\n/ HTTP/1.1\r\n\r\n"), HEAD_MALFORMED);
}

TEST(RequestHead, AHeadThatFillsTheRequestBufferIsTooLarge) {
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

TEST(RequestHead, TheRequestLineGivesTheMethodTheTargetAndItsPath) {
  const std::string long_target = "/dl/" + std::string(300, '0') + "1";
  struct Case {
    std::string line;
    Method method;
    std::string target, path;
  } cases[] = {
      {"GET / HTTP/1.1", METHOD_GET, "/", "/"},
      {"HEAD /dl/0 HTTP/1.1", METHOD_HEAD, "/dl/0", "/dl/0"},
      {"PUT /r/k/up/a%20b.txt?x=1 HTTP/1.1", METHOD_PUT, "/r/k/up/a%20b.txt?x=1", "/r/k/up/a%20b.txt"},
      {"POST /shutdown HTTP/1.1", METHOD_POST, "/shutdown", "/shutdown"},
      {"OPTIONS /up/a HTTP/1.1", METHOD_OPTIONS, "/up/a", "/up/a"},
      {"DELETE /dl/0 HTTP/1.1", METHOD_OTHER, "/dl/0", "/dl/0"},
      {"get / HTTP/1.1", METHOD_OTHER, "/", "/"},  // a method's name is case-sensitive
      {"GETS / HTTP/1.1", METHOD_OTHER, "/", "/"},
      {"VERYLONGMETHOD /x", METHOD_OTHER, "/x", "/x"},
      {"  \t GET\t\t/dl/3\v\f HTTP/1.1", METHOD_GET, "/dl/3", "/dl/3"},
      {"GET /?lang=en#top HTTP/1.1", METHOD_GET, "/?lang=en#top", "/"},
      {"GET /a#b?c HTTP/1.1", METHOD_GET, "/a#b?c", "/a"},
      {"GET " + long_target + " HTTP/1.1", METHOD_GET, long_target, long_target},  // whole, never cut
      {"GET", METHOD_GET, "", ""},
      {"", METHOD_OTHER, "", ""},
  };
  for (const Case& c : cases) {
    ParsedHead parsed(c.line + "\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_EQ(parsed.head.verdict, HEAD_READABLE) << c.line;
    EXPECT_EQ(parsed.head.method, c.method) << c.line;
    EXPECT_EQ(text_of(parsed.head.target), c.target) << c.line;
    EXPECT_EQ(text_of(parsed.head.path), c.path) << c.line;
    EXPECT_EQ(parsed.head.field_count, 1) << c.line;
  }
  EXPECT_STREQ(method_name(METHOD_OPTIONS), "OPTIONS");
  EXPECT_STREQ(method_name(METHOD_OTHER), "");
}

// Each header line is kept as it came, in its order: a name, and a value without the blanks
// around it. A name is looked up without regard to case; a repeated one is counted.
TEST(RequestHead, HeaderLinesAreSpansOfTheText) {
  ParsedHead parsed(
      "GET /dl/0 HTTP/1.1\r\nHost: 127.0.0.1:9877\r\nrange:\tbytes=1-2  \r\nAccept:\r\nX-Range: bytes=5-6\r\n"
      "host:second\r\n\r\nRange: bytes=9-\r\n");
  ASSERT_EQ(parsed.head.verdict, HEAD_READABLE);
  const RequestHead& head = parsed.head;
  const std::string names[] = {"Host", "range", "Accept", "X-Range", "host"};
  const std::string values[] = {"127.0.0.1:9877", "bytes=1-2", "", "bytes=5-6", "second"};
  ASSERT_EQ(head.field_count, 5);
  for (int i = 0; i < head.field_count; i++) {
    const HeadField& f = head.fields[i];
    EXPECT_EQ(std::string(head.text + f.name, f.name_len), names[i]) << i;
    EXPECT_EQ(std::string(head.text + f.value, f.value_len), values[i]) << i;
    EXPECT_LT((size_t)f.value + f.value_len, head.length) << i;
  }
  struct Case {
    const char* name;
    std::string value;
    int lines;
  } cases[] = {
      {"HOST", "127.0.0.1:9877", 2},  // the first of two
      {"Range", "bytes=1-2", 1},      // neither X-Range nor the line after the blank one
      {"Accept", "", 1},              // present, and empty
      {"Referer", "<absent>", 0},
  };
  for (const Case& c : cases) {
    int lines = -1;
    EXPECT_EQ(text_of(head_header(&head, c.name, &lines)), c.value) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(RequestHead, WhatTheHeadSaysOfABody) {
  struct Case {
    std::string headers;
    bool has_length;
    int64_t length;
    bool body_follows;
  } cases[] = {
      {"", false, 0, false},
      {"Content-Length: 0\r\n", true, 0, false},
      {"Content-Length: 3\r\n", true, 3, true},
      {"Content-Length: 3\r\ncontent-length:3\r\n", true, 3, true},
      {"Content-Length: 99999999999999999999999\r\n", true, INT64_MAX, true},
      // A length that cannot be read: what follows may still be a body.
      {"Content-Length: -1\r\n", false, 0, true},
      {"Content-Length: 0x10\r\n", false, 0, true},
      {"Content-Length:\r\n", false, 0, true},
      {"Transfer-Encoding: chunked\r\n", false, 0, true},
      {"Transfer-Encoding: chunked\r\nContent-Length: 0\r\n", true, 0, true},
  };
  for (const Case& c : cases) {
    ParsedHead parsed("PUT /up/a HTTP/1.1\r\n" + c.headers + "\r\n");
    ASSERT_EQ(parsed.head.verdict, HEAD_READABLE) << c.headers;
    EXPECT_EQ(parsed.head.has_length, c.has_length) << c.headers;
    if (c.has_length) {
      EXPECT_EQ(parsed.head.content_length, c.length) << c.headers;
    }
    EXPECT_EQ(parsed.head.body_follows, c.body_follows) << c.headers;
  }
  // Only a whole head tells: one cut short announces nothing.
  ParsedHead cut("PUT /up/a HTTP/1.1\r\nContent-Length: 3\r\n");
  EXPECT_FALSE(cut.head.body_follows);
}
