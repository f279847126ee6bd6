// Texts kept for each way and how they travel: the shelf's ring, the events they go out as, where
// a reconnecting stream resumes, and what a text from the phone must be.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "core/session.h"
#include "core/message_shelf.h"
#include "server/request.h"
#include "server/message_exchange.h"
#include "test_support.h"

namespace {
// Ties the shelf's clear and free to a scope, so the kept texts are released even when a failed
// assertion leaves the test early.
struct Shelf {
  MessageShelf shelf;
  Shelf() { message_shelf_clear(&shelf); }
  ~Shelf() { message_shelf_free(&shelf); }
};

std::string next_text(MessageShelf* shelf, MessageWay way, uint32_t after, uint32_t* id) {
  char* bytes = nullptr;
  size_t length = 0;
  *id = message_shelf_next(shelf, way, after, &bytes, &length);
  std::string text = bytes ? std::string(bytes, length) : "<none>";
  free(bytes);
  return text;
}
}  // namespace

// Ids count from 1 for each way and are not reused: after 25 puts into room for 20, ids 6 to 25
// remain, and asking after 0 gives 6.
TEST(MessageShelf, KeepsTheLastTwentyOfEachWayInOrder) {
  Shelf s;
  for (int i = 1; i <= 25; i++)
    EXPECT_EQ(message_shelf_put(&s.shelf, MESSAGE_TO_PHONE, std::to_string(i).c_str(), std::to_string(i).size()),
              (uint32_t)i);
  EXPECT_EQ(message_shelf_newest(&s.shelf, MESSAGE_TO_PHONE), 25u);
  EXPECT_EQ(message_shelf_newest(&s.shelf, MESSAGE_FROM_PHONE), 0u) << "the ways are apart";
  uint32_t id = 0;
  EXPECT_EQ(next_text(&s.shelf, MESSAGE_TO_PHONE, 0, &id), "6") << "the five oldest went";
  EXPECT_EQ(id, 6u);
  EXPECT_EQ(next_text(&s.shelf, MESSAGE_TO_PHONE, 17, &id), "18");
  EXPECT_EQ(next_text(&s.shelf, MESSAGE_TO_PHONE, 25, &id), "<none>");
  EXPECT_EQ(id, 0u);
  char* bytes = nullptr;
  size_t length = 0;
  EXPECT_EQ(message_shelf_copy_newest(&s.shelf, MESSAGE_TO_PHONE, &bytes, &length), 25u);
  EXPECT_EQ(std::string(bytes, length), "25");
  // The terminator lies past the reported length, so the copy can also be used as a C string.
  EXPECT_EQ(bytes[length], '\0');
  free(bytes);
  // The pointer still holds the freed copy here, so the null check below shows that the call
  // resets it when there is no text.
  EXPECT_EQ(message_shelf_copy_newest(&s.shelf, MESSAGE_FROM_PHONE, &bytes, &length), 0u);
  EXPECT_EQ(bytes, nullptr);
}

// One shelf serves all cases, so a refused text must neither take an id nor disturb the newest.
// The first two cases get ids 1 and 2, the six refused get 0, and the last gets 3. The limit
// counts bytes, not characters.
TEST(MessageShelf, TakesOnlyWholeUtf8UpToTheLimit) {
  struct Case {
    std::string text;
    bool kept;
  };
  const Case cases[] = {
      {"ñ 🚢 שלום مرحبا", true},
      {std::string(MESSAGE_LIMIT, 'a'), true},
      {std::string(MESSAGE_LIMIT + 1, 'a'), false},
      {"", false},
      {"caf\xC3", false},       // cut in a character
      {"\xC0\xAF", false},      // overlong
      {"\xED\xA0\x80", false},  // an encoded surrogate
      {"a\xFF"
       "b",
       false},                         // no UTF-8 byte at all
      {std::string("a\0b", 3), true},  // a NUL is a character like another
  };
  Shelf s;
  uint32_t expected = 0;
  for (const Case& c : cases) {
    const uint32_t id = message_shelf_put(&s.shelf, MESSAGE_FROM_PHONE, c.text.data(), c.text.size());
    if (c.kept) expected++;
    EXPECT_EQ(id, c.kept ? expected : 0u) << c.text.size();
    EXPECT_EQ(message_shelf_newest(&s.shelf, MESSAGE_FROM_PHONE), expected);
  }
}

// The window puts while the server streams: the stream sees every id in order and each text whole.
TEST(MessageShelf, AReaderMeetsOnlyWholeTextsWhileTheWriterPuts) {
  Shelf s;
  const int texts = 400;
  std::thread writer([&] {
    for (int i = 1; i <= texts; i++) {
      // Length and letter follow from the number, so the reader can rebuild the whole text from
      // its id alone: 27 gives 127 times 'b'. This holds because this thread is the only writer
      // and the ids start at 1.
      const std::string t(100 + i % 50, (char)('a' + i % 26));
      message_shelf_put(&s.shelf, MESSAGE_TO_PHONE, t.data(), t.size());
    }
  });
  uint32_t after = 0;
  for (int spins = 0; spins < 1000000 && after < (uint32_t)texts; spins++) {
    uint32_t id = 0;
    const std::string t = next_text(&s.shelf, MESSAGE_TO_PHONE, after, &id);
    // Nothing newer yet; the bound on spins ends the loop should the writer stall.
    if (id == 0) continue;
    // Greater, not exactly one more: the ring keeps only twenty texts, so a reader that falls
    // behind skips those already pushed out.
    ASSERT_GT(id, after);
    ASSERT_EQ(t, std::string(100 + id % 50, (char)('a' + id % 26)));
    after = id;
  }
  writer.join();
  EXPECT_EQ(message_shelf_newest(&s.shelf, MESSAGE_TO_PHONE), (uint32_t)texts);
}

// A blank line ends an event, so a text with line breaks of its own can't go out raw. Base64 keeps
// it on one line, with the padding showing for lengths of 1 and 2 bytes.
TEST(MessageEvent, CarriesTheBytesInBase64OnOneDataLine) {
  struct Case {
    std::string text;
    std::string event;
  };
  const Case cases[] = {
      {"a", "id: 7.1\ndata: YQ==\n\n"},
      {"ab", "id: 7.1\ndata: YWI=\n\n"},
      {"abc", "id: 7.1\ndata: YWJj\n\n"},
      {"line\r\nnext\n\ndata: x", "id: 7.1\ndata: bGluZQ0KbmV4dAoKZGF0YTogeA==\n\n"},
      {"ñ🚢", "id: 7.1\ndata: w7Hwn5qi\n\n"},
  };
  for (const Case& c : cases) {
    // The size given leaves out the terminating NUL, hence one byte more.
    std::vector<char> out(message_event_size(c.text.size()) + 1);
    const size_t len = format_message_event(out.data(), out.size(), 7, 1, c.text.data(), c.text.size());
    EXPECT_EQ(std::string(out.data(), len), c.event);
    EXPECT_LE(len, message_event_size(c.text.size()));
  }
  // The largest text and the largest numbers fit the size given; one byte less does not.
  const std::string big(MESSAGE_LIMIT, '\xff');
  std::vector<char> out(message_event_size(big.size()) + 1);
  const size_t len = format_message_event(out.data(), out.size(), UINT32_MAX, UINT32_MAX, big.data(), big.size());
  EXPECT_EQ(len, message_event_size(big.size()));
  // A capacity of exactly len has no room for the terminator. The call then returns 0 and leaves
  // an empty string rather than a cut event.
  EXPECT_EQ(format_message_event(out.data(), len, UINT32_MAX, UINT32_MAX, big.data(), big.size()), 0u);
  EXPECT_EQ(out[0], '\0');
}

// The header holds the session's number, a dot and the text's id. Anything that doesn't parse
// whole, or names another session, gives 0, which means from the oldest kept text. 4294967296 is
// one past the 32-bit range and must not wrap, while leading zeros are accepted.
TEST(MessageEvent, AStreamResumesOnlyAfterAnIdOfThisSession) {
  struct Case {
    const char* header;
    uint32_t after;
  };
  const Case cases[] = {
      {"", 0},
      {"Last-Event-ID: 42.7\r\n", 7},
      {"Last-Event-ID: 42.0\r\n", 0},
      {"Last-Event-ID: 41.7\r\n", 0},  // the session before: every kept text again
      {"Last-Event-ID: 42.\r\n", 0},
      {"Last-Event-ID: 42\r\n", 0},
      {"Last-Event-ID: 42.7x\r\n", 0},
      {"Last-Event-ID: 42.4294967296\r\n", 0},
      {"Last-Event-ID: 42.4294967295\r\n", 4294967295u},
      {"Last-Event-ID: 00042.3\r\n", 3},
  };
  for (const Case& c : cases) {
    // Each header brings its own line end, so the empty case yields a well-formed head without
    // that header.
    ParsedHead parsed(std::string("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n") + c.header + "\r\n");
    EXPECT_EQ(stream_resume_after(&parsed.head, 42), c.after) << c.header;
  }
}

// The stream's head tells EventSource how long to wait before it reconnects: the session's
// setting, 3 s unless a test sets another.
TEST(MessageEvent, TheStreamsHeadCarriesTheSessionsReconnectionWait) {
  ShareSession session;
  session_clear(&session);
  EXPECT_EQ(session.limits.stream_retry_ms, 3000);
  session.limits.stream_retry_ms = 250;
  ParsedHead parsed("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  Answer answer;
  answer_request(&session, &parsed.head, 0x7F000001, &answer);
  ASSERT_EQ(answer.kind, ANSWER_STREAM);
  const std::string head(answer.bytes, answer.length);
  EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n", 0), 0u) << head;
  // Compares everything from the blank line on, so the retry field must be all that follows the
  // head.
  EXPECT_EQ(head.substr(head.find("\r\n\r\n")), "\r\n\r\nretry: 250\n\n");
  answer_release(&answer, &session);
  char small[64];
  // A head that doesn't fit is reported as -1, unlike format_message_event, which returns 0.
  EXPECT_EQ(format_stream_head(small, sizeof small, 3000), -1);
}

// The bound is inclusive: 65536 is taken and 65537 is too long. A number too big for 64 bits still
// counts as too long, not as malformed, and a chunked body is refused because it states no length.
TEST(MessageSink, OpensOnlyForABodyOfAText) {
  struct Case {
    const char* headers;
    bool receiving;
    MessageOpen open;
  };
  const Case cases[] = {
      {"Content-Length: 5\r\n", true, MESSAGE_TAKE},
      {"Content-Length: 5\r\n", false, MESSAGE_OFF},
      {"", true, MESSAGE_NO_LENGTH},
      {"Transfer-Encoding: chunked\r\n", true, MESSAGE_NO_LENGTH},
      {"Content-Length: 5x\r\n", true, MESSAGE_BAD_LENGTH},
      {"Content-Length: 65536\r\n", true, MESSAGE_TAKE},
      {"Content-Length: 65537\r\n", true, MESSAGE_TOO_LONG},
      {"Content-Length: 99999999999999999999\r\n", true, MESSAGE_TOO_LONG},
      {"Content-Length: 0\r\n", true, MESSAGE_EMPTY},
  };
  ShareSession session;
  session_clear(&session);
  for (const Case& c : cases) {
    session.receiving.store(c.receiving ? 1 : 0);
    ParsedHead parsed(std::string("POST /r/k/text HTTP/1.1\r\nHost: 127.0.0.1\r\n") + c.headers + "\r\n");
    MessageSink sink;
    EXPECT_EQ(message_sink_open(&session, &parsed.head, &sink), c.open) << c.headers;
    // Only an accepted body gets a buffer. Release runs for the refused ones too, so it must cope
    // with a sink that has none.
    EXPECT_EQ(sink.bytes != nullptr, c.open == MESSAGE_TAKE);
    message_sink_release(&sink);
  }
  session_free_files(&session);
}

// A body in pieces is kept once whole; bytes past its length are not its own.
TEST(MessageSink, KeepsTheBodyOnceWholeOrRefusesIt) {
  struct Case {
    std::string body;
    MessageOutcome outcome;
  };
  const Case cases[] = {{"héllo 🚢", MESSAGE_KEPT}, {"caf\xC3", MESSAGE_NOT_UTF8}};
  ShareSession session;
  session_clear(&session);
  session.receiving.store(1);
  for (const Case& c : cases) {
    ParsedHead parsed("POST /r/k/text HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(c.body.size()) +
                      "\r\n\r\n");
    MessageSink sink;
    ASSERT_EQ(message_sink_open(&session, &parsed.head, &sink), MESSAGE_TAKE);
    const uint32_t before = message_shelf_newest(&session.messages, MESSAGE_FROM_PHONE);
    // Two bytes end in the middle of the "é" of the first case, so the encoding can be judged only
    // once the body is complete. False means more is awaited.
    EXPECT_FALSE(message_sink_take(&sink, &session, c.body.data(), 2));
    const std::string rest = c.body.substr(2) + "EXTRA";
    // True means the body is complete, whether it was kept or refused; the outcome tells which.
    // "EXTRA" must not reach the kept text.
    EXPECT_TRUE(message_sink_take(&sink, &session, rest.data(), rest.size()));
    EXPECT_EQ(sink.outcome, c.outcome);
    EXPECT_EQ(sink.bytes, nullptr) << "the body goes once it is kept";
    EXPECT_EQ(message_shelf_newest(&session.messages, MESSAGE_FROM_PHONE),
              before + (c.outcome == MESSAGE_KEPT ? 1 : 0));
  }
  char* bytes = nullptr;
  size_t length = 0;
  // The refused second body left the first as the newest.
  message_shelf_copy_newest(&session.messages, MESSAGE_FROM_PHONE, &bytes, &length);
  EXPECT_EQ(std::string(bytes, length), "héllo 🚢");
  free(bytes);
  session_free_files(&session);
}

// A stream whose page shows an older list than the session's says so first, once, with the
// version; a page that names none is taken to show the list as it stands.
TEST(MessageEvent, AStreamTellsItsPageOnceThatTheListChanged) {
  ShareSession* session = new ShareSession;
  session_clear(session);
  session->list_version.store(7);
  struct Case {
    const char* target;
    // A version that isn't a number, or is too large for 32 bits, is treated like a missing one
    // and gives the session's 7.
    uint32_t version;
  } cases[] = {
      {"/events", 7}, {"/events?v=5", 5}, {"/events?s=x&v=7", 7}, {"/events?v=x", 7}, {"/events?v=99999999999", 7},
  };
  for (const Case& c : cases) {
    ParsedHead parsed(std::string("GET ") + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(stream_list_version(&parsed.head, session), c.version) << c.target;
  }
  // The 5 is the version this page shows, behind the session's 7, so the stream has news although
  // no text waits.
  MessageStream stream = {0, 5, nullptr, false, 0, false};
  EXPECT_TRUE(message_stream_has_news(&stream, session));
  const size_t length = message_stream_next(&stream, session);
  // The event carries no id line, so EventSource keeps its last id and a later reconnection still
  // resumes at the right text.
  EXPECT_EQ(std::string(stream.event, length), "event: list\ndata: 7\n\n");
  EXPECT_FALSE(message_stream_has_news(&stream, session));
  EXPECT_EQ(message_stream_next(&stream, session), 0u);
  message_shelf_put(&session->messages, MESSAGE_TO_PHONE, "hi", 2);
  // Now a text and a list change wait together; each call yields one event, so two calls are
  // needed.
  session->list_version.store(8);
  size_t next = message_stream_next(&stream, session);
  EXPECT_EQ(std::string(stream.event, next), "event: list\ndata: 8\n\n") << "the list goes before a text";
  next = message_stream_next(&stream, session);
  // "hi" is aGk= in base64. Only the data is searched for, since the id line depends on the
  // session's number.
  EXPECT_NE(std::string(stream.event, next).find("data: aGk="), std::string::npos);
  message_stream_release(&stream);
  session_free_files(session);
  delete session;
}
