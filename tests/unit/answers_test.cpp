// The answers written by hand: each one's length says where it ends, and each status its text.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "server/answers.h"

namespace {
std::string header_value(const std::string& answer, const std::string& name) {
  const size_t at = answer.find("\r\n" + name + ": ");
  // A match after the blank line lies in the body and is no header.
  if (at == std::string::npos || at > answer.find("\r\n\r\n")) return "<none>";
  const size_t start = at + name.size() + 4;
  return answer.substr(start, answer.find("\r\n", start) - start);
}

std::string body_of(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

std::string status_answer(StatusAnswer which, const char* name = nullptr) {
  char out[1024];
  int len = format_status_answer(out, sizeof out, which, name);
  // The length is tested while still signed: -1 cast to size_t would ask for a huge string.
  return len < 0 ? "<none>" : std::string(out, (size_t)len);
}
}  // namespace

TEST(Answers, FixedAnswersSayTheirLengthAndThatTheConnectionCloses) {
  struct Case {
    std::string answer, status_line, connection;
  } cases[] = {
      {MISDIRECTED_ANSWER, "HTTP/1.1 421 Misdirected Request", "close"},
      {FORBIDDEN_ANSWER, "HTTP/1.1 403 Forbidden", "close"},
      {HEADERS_TOO_LARGE_ANSWER, "HTTP/1.1 431 Request Header Fields Too Large", "close"},
      {MALFORMED_REQUEST_ANSWER, "HTTP/1.1 400 Bad Request", "close"},
      {NOT_FOUND_ANSWER, "HTTP/1.1 404 Not Found", "<none>"},  // its text is fixed byte for byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer.substr(0, c.answer.find("\r\n")), c.status_line);
    EXPECT_EQ(header_value(c.answer, "Content-Length"), std::to_string(body_of(c.answer).size())) << c.status_line;
    EXPECT_EQ(header_value(c.answer, "Connection"), c.connection) << c.status_line;
  }
  EXPECT_EQ(body_of(HEADERS_TOO_LARGE_ANSWER), "Request header fields too large");
}

TEST(Answers, EveryUploadAnswerHasItsStatusAndText) {
  struct Case {
    StatusAnswer which;
    std::string status_line, body;
  } cases[] = {
      {STATUS_BAD_NAME, "HTTP/1.1 400 Bad Request", "The file name cannot be used."},
      {STATUS_BAD_LENGTH, "HTTP/1.1 400 Bad Request", "The file length is not valid."},
      {STATUS_LENGTH_REQUIRED, "HTTP/1.1 411 Length Required", "A Content-Length is required."},
      {STATUS_TOO_LARGE, "HTTP/1.1 413 Content Too Large", "Not enough free space on the computer."},
      {STATUS_NOT_STORED, "HTTP/1.1 500 Internal Server Error", "The file could not be stored."},
      {STATUS_DISK_FULL, "HTTP/1.1 507 Insufficient Storage", "The computer's disk is full."},
  };
  for (const Case& c : cases) {
    const std::string answer = status_answer(c.which);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status_line);
    EXPECT_EQ(body_of(answer), c.body);
    EXPECT_EQ(header_value(answer, "Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(header_value(answer, "Connection"), "close");
  }
  // The stored name as JSON, whatever it holds.
  const std::string created = status_answer(STATUS_CREATED, "a \"b\"\\c\x01.txt");
  EXPECT_EQ(created.substr(0, created.find("\r\n")), "HTTP/1.1 201 Created");
  EXPECT_EQ(header_value(created, "Content-Type"), "application/json");
  EXPECT_EQ(body_of(created), "{\"name\": \"a \\\"b\\\"\\\\c\\u0001.txt\"}");
  // An answer outside the table and a short buffer give nothing.
  char out[1024];
  // The buffer is large enough, so only the value past the last answer can cause the refusal.
  EXPECT_EQ(format_status_answer(out, sizeof out, STATUS_ANSWER_COUNT, nullptr), -1);
  // The status line takes 24 bytes and the text 29, already more than 40. The result must be -1
  // and not a cut answer, whose Content-Length would promise bytes that never come.
  EXPECT_EQ(format_status_answer(out, 40, STATUS_BAD_LENGTH, nullptr), -1);
}
