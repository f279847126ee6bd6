/*
 * Checks how a download's Range header becomes the part of a file to send, in three steps that
 * each have their own table of cases. The first test feeds header values and file sizes straight
 * to the range parser. The second looks headers up by name in raw request text, and the third
 * joins the two by letting If-Range decide whether a found Range still counts. A header that is
 * malformed, absent or out of date gives the whole file, while a well-formed range that selects no
 * byte is reported as unsatisfiable.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/http_headers.h"
#include "server/request_head.h"
#include "test_support.h"

namespace {
const int64_t W = -1;  // marks RANGE_WHOLE / RANGE_UNSATISFIABLE rows
}

// Both ends are inclusive and a last byte past the end is cut to the file: "bytes=500-5000" of
// 1000 gives 500 to 999, and the suffix form "bytes=-100" gives 900 to 999. Numbers too long for
// 64 bits must act as very large ones and not wrap: as a last byte they are cut to 999, as a first
// byte they are unsatisfiable.
TEST(Range, OneByteRangeOrTheWholeFile) {
  struct Case {
    const char* value;
    int64_t size;
    RangeKind kind;
    int64_t first, last;
  } cases[] = {
      {"bytes=0-99", 1000, RANGE_PART, 0, 99},
      {"bytes=0-0", 1000, RANGE_PART, 0, 0},
      {"bytes=999-999", 1000, RANGE_PART, 999, 999},
      {"bytes=500-", 1000, RANGE_PART, 500, 999},
      {"bytes=500-5000", 1000, RANGE_PART, 500, 999},
      {"bytes=-100", 1000, RANGE_PART, 900, 999},
      {"bytes=-5000", 1000, RANGE_PART, 0, 999},
      {" bytes = 10 - 20 ", 1000, RANGE_PART, 10, 20},
      {"Bytes=1-2", 1000, RANGE_PART, 1, 2},
      {"bytes=5368709000-", 5368709120LL, RANGE_PART, 5368709000LL, 5368709119LL},
      {"bytes=0-99999999999999999999999", 1000, RANGE_PART, 0, 999},
      {"bytes=-99999999999999999999999", 1000, RANGE_PART, 0, 999},
      {"bytes=1000-", 1000, RANGE_UNSATISFIABLE, W, W},
      {"bytes=1000-2000", 1000, RANGE_UNSATISFIABLE, W, W},
      {"bytes=99999999999999999999999-", 1000, RANGE_UNSATISFIABLE, W, W},
      {"bytes=-0", 1000, RANGE_UNSATISFIABLE, W, W},
      {"bytes=0-", 0, RANGE_UNSATISFIABLE, W, W},
      {"bytes=-10", 0, RANGE_UNSATISFIABLE, W, W},
      {"bytes=0-1,5-6", 1000, RANGE_WHOLE, W, W},
      {"items=0-1", 1000, RANGE_WHOLE, W, W},
      {"bytes=5-1", 1000, RANGE_WHOLE, W, W},
      {"bytes=-", 1000, RANGE_WHOLE, W, W},
      {"bytes=a-b", 1000, RANGE_WHOLE, W, W},
      {"bytes0-1", 1000, RANGE_WHOLE, W, W},
      {"bytes=1-2x", 1000, RANGE_WHOLE, W, W},
      {"", 1000, RANGE_WHOLE, W, W},
  };
  for (const Case& c : cases) {
    ByteRange r = parse_byte_range(span_of(c.value), c.size);
    EXPECT_EQ(r.kind, c.kind) << c.value << " of " << c.size;
    // The ends are compared only for a part, so the W in the other rows is never checked against
    // the result.
    if (c.kind == RANGE_PART) {
      EXPECT_EQ(r.first, c.first) << c.value;
      EXPECT_EQ(r.last, c.last) << c.value;
    }
  }
}

// Names match in any case but only as a whole, so X-Range and If-Range don't answer for Range. The
// search stops at the blank line, and a line counts only once its line ending has come.
TEST(Range, HeadersAreFoundOnlyAmongTheRequestsHeaders) {
  struct Case {
    const char* request;
    const char* name;
    const char* value;  // null: absent
  } cases[] = {
      {"GET /dl/0 HTTP/1.1\r\nHost: a\r\nRange: bytes=1-2\r\n\r\n", "Range", "bytes=1-2"},
      {"GET /dl/0 HTTP/1.1\r\nrange:\tbytes=1-2  \r\n\r\n", "Range", "bytes=1-2"},
      {"GET /dl/0 HTTP/1.1\nRange: bytes=3-\n\n", "Range", "bytes=3-"},
      {"GET /dl/0?Range:bytes=1-2 HTTP/1.1\r\n\r\n", "Range", nullptr},
      {"GET /dl/0 HTTP/1.1\r\nX-Range: bytes=1-2\r\n\r\n", "Range", nullptr},
      {"GET /dl/0 HTTP/1.1\r\n\r\nRange: bytes=1-2\r\n", "Range", nullptr},
      {"GET /dl/0 HTTP/1.1\r\nIf-Range: a\r\nRange: b\r\n\r\n", "If-Range", "a"},
      {"GET /dl/0 HTTP/1.1\r\nRange: bytes=1-2\r\n", "Range", "bytes=1-2"},
      {"GET /dl/0 HTTP/1.1\r\nRange: bytes=1-2", "Range", nullptr},  // a line still arriving
  };
  for (const Case& c : cases) {
    ParsedHead parsed(c.request);
    Span value = head_header(&parsed.head, c.name);
    EXPECT_EQ(value.at != nullptr, c.value != nullptr) << c.request;
    // EXPECT_EQ doesn't end the test, so this keeps a null pointer out of std::string when the
    // presence check above has failed.
    if (c.value && value.at) {
      EXPECT_EQ(std::string(value.at, value.len), c.value) << c.request;
    }
  }
}

// The date or the quoted tag must equal the stamp's; a weak tag (W/) gives the whole file even
// when the rest matches.
TEST(Range, IfRangeHonoursTheRangeOnlyForTheSameDateOrTag) {
  const FileStamp stamp = {"Sun, 06 Nov 1994 08:49:37 GMT", "\"64-2ebc7fa1\""};
  struct Case {
    const char* request;
    RangeKind kind;
  } cases[] = {
      {"GET /dl/0 HTTP/1.1\r\nRange: bytes=10-\r\n\r\n", RANGE_PART},
      {"GET /dl/0 HTTP/1.1\r\nRange: bytes=10-\r\nIf-Range: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", RANGE_PART},
      {"GET /dl/0 HTTP/1.1\r\nRange: bytes=10-\r\nIf-Range: Mon, 07 Nov 1994 08:49:37 GMT\r\n\r\n", RANGE_WHOLE},
      {"GET /dl/0 HTTP/1.1\r\nRange: bytes=10-\r\nIf-Range: \"etag\"\r\n\r\n", RANGE_WHOLE},
      {"GET /dl/0 HTTP/1.1\r\nRange: bytes=10-\r\nIf-Range: \"64-2ebc7fa1\"\r\n\r\n", RANGE_PART},
      {"GET /dl/0 HTTP/1.1\r\nRange: bytes=10-\r\nIf-Range: W/\"64-2ebc7fa1\"\r\n\r\n", RANGE_WHOLE},
      {"GET /dl/0 HTTP/1.1\r\nRange: bytes=10-\r\nIf-Range: \"65-2ebc7fa1\"\r\n\r\n", RANGE_WHOLE},
      {"GET /dl/0 HTTP/1.1\r\nIf-Range: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", RANGE_WHOLE},
      {"GET /dl/0 HTTP/1.1\r\n\r\n", RANGE_WHOLE},
  };
  for (const Case& c : cases) {
    ParsedHead parsed(c.request);
    const Span range = head_header(&parsed.head, "Range"), if_range = head_header(&parsed.head, "If-Range");
    // With a size of 100, "bytes=10-" is satisfiable by itself, so a whole result in a row that
    // has a Range comes from If-Range.
    EXPECT_EQ(choose_range(range, if_range, 100, &stamp).kind, c.kind) << c.request;
  }
}
