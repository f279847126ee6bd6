/*
 * Checks the text a download is answered with: HTTP dates, the stamp that identifies a file's
 * version, and the response header for whole, partial and unsatisfiable ranges. Dates and stamps
 * are tested by calling their functions directly. Header tests go through one helper that supplies
 * a fixed stamp and a fixed current date, so the result depends on just the name, size, range and
 * buffer capacity. The tests share nothing but those constants and can run in any order.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "server/download.h"
#include "server/http_headers.h"

// The cases cover the epoch, a one-digit day padded to 06, the leap day of a year divisible by
// 400, and a time above 2147483647, which a signed 32-bit value could not hold.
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
std::string repeat_text(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; i++) out += piece;
  return out;
}

// Ready-made text that the header must copy as it stands: the same tag is expected whatever size a
// test passes, so the formatter does not derive it again.
const FileStamp STAMP = {"Sun, 06 Nov 1994 08:49:37 GMT", "\"2a-2ebc7fa1\""};
const char* NOW = "Wed, 16 Dec 2026 08:00:00 GMT";

std::string header(const char* name, int64_t size, ByteRange range = {RANGE_WHOLE, 0, 0},
                   size_t cap = DOWNLOAD_HEADER_SIZE) {
  char out[DOWNLOAD_HEADER_SIZE + 1];
  // The byte just past the capacity has to keep its 'Z', so even a terminating zero written at
  // out[cap] is caught.
  memset(out, 'Z', sizeof out);
  int len = format_download_header(out, cap, name, size, &STAMP, NOW, &range);
  EXPECT_EQ(out[cap], 'Z') << "wrote past the buffer";
  return len < 0 ? "<none>" : std::string(out, (size_t)len);
}
}  // namespace

TEST(Download, HeaderCarriesTheFullSizeAndAQuotedName) {
  // The size is 5 GiB, more than 32 bits hold, so a narrowed length would show up here.
  EXPECT_EQ(header("notes.txt", 5368709120LL),
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Disposition: attachment; filename=\"notes.txt\"; filename*=UTF-8''notes.txt\r\n"
            "Content-Length: 5368709120\r\n"
            "Accept-Ranges: bytes\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nETag: \"2a-2ebc7fa1\"\r\n"
            "Date: Wed, 16 Dec 2026 08:00:00 GMT\r\nConnection: close\r\n\r\n");
  // The quoted name as before, for a browser that reads only that; filename* as the name's UTF-8
  // bytes with every byte outside attr-char as %XX, which browsers prefer and never decode twice.
  struct Case {
    const char* name;
    const char* quoted;
    const char* encoded;
  } cases[] = {
      {"100%25 done.txt", "100%25 done.txt", "100%2525%20done.txt"},
      {"a\"b.txt", "a\\\"b.txt", "a%22b.txt"},
      {"back\\slash", "back\\\\slash", "back%5Cslash"},
      {"x; filename=evil.exe", "x; filename=evil.exe", "x%3B%20filename%3Devil.exe"},
      {"it's (1),[2]*.txt", "it's (1),[2]*.txt", "it%27s%20%281%29%2C%5B2%5D%2A.txt"},
      {"!#$&+-.^_`|~ok", "!#$&+-.^_`|~ok", "!#$&+-.^_`|~ok"},
      {"bell\x07tab\tdel\x7f.txt", "belltabdel.txt", "belltabdel.txt"},
      {"line\r\nX-Evil: 1", "lineX-Evil: 1", "lineX-Evil%3A%201"},
      {"canci\xC3\xB3n \xC3\xB1.txt", "canci\xC3\xB3n \xC3\xB1.txt", "canci%C3%B3n%20%C3%B1.txt"},
      {"\xF0\x9F\x93\xB7.jpg", "\xF0\x9F\x93\xB7.jpg", "%F0%9F%93%B7.jpg"},                        // U+1F4F7
      {"\xE5\x86\x99\xE7\x9C\x9F.png", "\xE5\x86\x99\xE7\x9C\x9F.png", "%E5%86%99%E7%9C%9F.png"},  // CJK
  };
  for (const Case& c : cases) {
    std::string h = header(c.name, 1);
    // Searching from the disposition through the next header line shows that a line break in the
    // name adds no header of its own: "line\r\nX-Evil: 1" stays within one line.
    EXPECT_NE(h.find(std::string("Content-Disposition: attachment; filename=\"") + c.quoted + "\"; filename*=UTF-8''" +
                     c.encoded + "\r\nContent-Length: 1\r\n"),
              std::string::npos)
        << h;
  }
}

TEST(Download, PartialAndUnsatisfiableHeaders) {
  // Both ends of a range are inclusive, so the length is 5368709119 - 5368709000 + 1 = 120, while
  // the full size follows the slash.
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
  // Size and time are written in hexadecimal: 5368709120 is 0x140000000 and 784111777 is
  // 0x2ebc98a1. The quotes are part of the tag.
  EXPECT_STREQ(stamp.etag, "\"140000000-2ebc98a1\"");
  make_file_stamp(0, 0, &stamp);
  EXPECT_STREQ(stamp.etag, "\"0-0\"");
}

TEST(Download, OverlongNameIsCutAtACharacterAndNeverOverflows) {
  std::string name;
  for (int i = 0; i < 1200; i++) name += "\xC3\xB1";  // 2,400 bytes of "ñ"
  std::string h = header(name.c_str(), 42);
  ASSERT_NE(h, "<none>");
  EXPECT_LT(h.size(), (size_t)DOWNLOAD_HEADER_SIZE);
  size_t start = h.find("filename=\"") + 10, end = h.find("\"; filename*=UTF-8''", start);
  ASSERT_NE(end, std::string::npos);
  // Each "ñ" is two bytes, so an odd length would mean the cut fell inside one.
  EXPECT_EQ((end - start) % 2, 0u) << "a UTF-8 character was split";
  const size_t chars = (end - start) / 2;
  EXPECT_GT(chars, 100u);
  // Both forms name the same characters.
  EXPECT_NE(h.find("''" + repeat_text("%C3%B1", chars) + "\r\nContent-Length: 42\r\n"), std::string::npos);
  EXPECT_EQ(header("x", 1, {RANGE_WHOLE, 0, 0}, 64), "<none>");  // no room for the header at all
}

// The longest name a Windows file can have, of the characters that take the most room, is not cut.
TEST(Download, AnyFileNameFitsWhole) {
  // Room is needed for both forms together: 255 euro signs take 255 * (3 + 9) = 3060 bytes, 255
  // quotes 255 * (2 + 3) = 1275, and 127 emoji, two UTF-16 units each, 127 * (4 + 12) = 2032.
  struct Case {
    const char* unit;
    int count;  // of the unit in 255 UTF-16 units
    const char* quoted;
    const char* encoded;
  } cases[] = {
      {"\xE2\x82\xAC", 255, "\xE2\x82\xAC", "%E2%82%AC"},
      {"\"", 255, "\\\"", "%22"},
      {"\xF0\x9F\x98\x80", 127, "\xF0\x9F\x98\x80", "%F0%9F%98%80"},
  };
  for (const Case& c : cases) {
    const std::string h = header(repeat_text(c.unit, c.count).c_str(), 1);
    EXPECT_NE(h.find("filename=\"" + repeat_text(c.quoted, c.count) + "\"; filename*=UTF-8''" +
                     repeat_text(c.encoded, c.count) + "\r\n"),
              std::string::npos)
        << c.encoded;
  }
}
