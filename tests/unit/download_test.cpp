#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "server/download.h"
#include "server/http_headers.h"

TEST(Download, HttpDatesAreImfFixdates) {
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"},
  };
  for (const Case& c : cases) {
    char out[HTTP_DATE_SIZE];
    format_http_date(c.seconds, out);
    EXPECT_STREQ(out, c.text);
  }
}

namespace {
const FileStamp STAMP = {"Sun, 06 Nov 1994 08:49:37 GMT", "\"2a-2ebc7fa1\""};
const char* NOW = "Wed, 16 Dec 2026 08:00:00 GMT";

std::string header(const char* name, int64_t size, ByteRange range = {RANGE_WHOLE, 0, 0},
                   size_t cap = DOWNLOAD_HEADER_SIZE) {
  char out[DOWNLOAD_HEADER_SIZE + 1];
  memset(out, 'Z', sizeof out);
  int len = format_download_header(out, cap, name, size, &STAMP, NOW, &range);
  EXPECT_EQ(out[cap], 'Z') << "wrote past the buffer";
  return len < 0 ? "<none>" : std::string(out, (size_t)len);
}
}  // namespace

TEST(Download, HeaderCarriesTheFullSizeAndAQuotedName) {
  EXPECT_EQ(header("notes.txt", 5368709120LL),
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Disposition: attachment; filename=\"notes.txt\"\r\nContent-Length: 5368709120\r\n"
            "Accept-Ranges: bytes\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nETag: \"2a-2ebc7fa1\"\r\n"
            "Date: Wed, 16 Dec 2026 08:00:00 GMT\r\nConnection: close\r\n\r\n");
  struct Case {
    const char* name;
    const char* quoted;
  } cases[] = {
      {"a\"b.txt", "a\\\"b.txt"},
      {"back\\slash", "back\\\\slash"},
      {"bell\x07tab\tdel\x7f.txt", "belltabdel.txt"},
      {"line\r\nX-Evil: 1", "lineX-Evil: 1"},
      {"canci\xC3\xB3n \xC3\xB1.txt", "canci\xC3\xB3n \xC3\xB1.txt"},
  };
  for (const Case& c : cases) {
    std::string h = header(c.name, 1);
    EXPECT_NE(h.find(std::string("filename=\"") + c.quoted + "\"\r\n"), std::string::npos) << h;
  }
}

TEST(Download, PartialAndUnsatisfiableHeaders) {
  std::string part = header("v.mp4", 5368709120LL, {RANGE_PART, 5368709000LL, 5368709119LL});
  EXPECT_EQ(part.rfind("HTTP/1.1 206 Partial Content\r\n", 0), 0u);
  EXPECT_NE(part.find("Content-Range: bytes 5368709000-5368709119/5368709120\r\nContent-Length: 120\r\n"),
            std::string::npos);
  std::string none = header("v.mp4", 10, {RANGE_UNSATISFIABLE, 0, 0});
  EXPECT_EQ(none.rfind("HTTP/1.1 416 Range Not Satisfiable\r\n", 0), 0u);
  EXPECT_NE(none.find("Content-Range: bytes */10\r\nContent-Length: 0\r\n"), std::string::npos);
  // Every answer names the version it describes, so that a browser can resume it.
  for (const std::string& h : {part, none}) {
    EXPECT_NE(h.find("\r\nETag: \"2a-2ebc7fa1\"\r\nDate: Wed, 16 Dec 2026 08:00:00 GMT\r\n"), std::string::npos) << h;
  }
}

TEST(Download, StampIsTheDateAndAStrongTagOfSizeAndTime) {
  FileStamp stamp;
  make_file_stamp(5368709120LL, 784111777, &stamp);
  EXPECT_STREQ(stamp.last_modified, "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_STREQ(stamp.etag, "\"140000000-2ebc98a1\"");
  make_file_stamp(0, 0, &stamp);
  EXPECT_STREQ(stamp.etag, "\"0-0\"");
}

TEST(Download, OverlongNameIsCutAtACharacterAndNeverOverflows) {
  std::string name;
  for (int i = 0; i < 600; i++) name += "\xC3\xB1";  // 1,200 bytes of "ñ"
  std::string h = header(name.c_str(), 42);
  ASSERT_NE(h, "<none>");
  EXPECT_LT(h.size(), (size_t)DOWNLOAD_HEADER_SIZE);
  size_t start = h.find("filename=\"") + 10, end = h.find("\"\r\n", start);
  EXPECT_EQ((end - start) % 2, 0u) << "a UTF-8 character was split";
  EXPECT_NE(h.find("Content-Length: 42\r\n"), std::string::npos);
  EXPECT_EQ(header("x", 1, {RANGE_WHOLE, 0, 0}, 64), "<none>");  // no room for the header at all
}
