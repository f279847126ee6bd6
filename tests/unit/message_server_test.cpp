// Texts over loopback as the phone's page passes them: the PC's texts on a stream of events that
// stays open and gets each new one, the phone's by POST to the keyed page, and the rules that
// keep a stranger out.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "core/message_shelf.h"
#include "platform/thread.h"
#include "server/listener.h"
#include "test_support.h"

namespace {
const std::string TEXT_PATH = std::string("/r/") + TEST_RECEIVE_KEY + "/text";

std::string decode_base64(const std::string& in) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : in) {
    const size_t v = alphabet.find(c);
    if (v == std::string::npos) break;
    bits = bits << 6 | (uint32_t)v;
    if (++count == 4) {
      out += (char)(bits >> 16);
      out += (char)(bits >> 8);
      out += (char)bits;
      bits = count = 0;
    }
  }
  if (count == 3) out += std::string{(char)(bits >> 10), (char)(bits >> 2)};
  if (count == 2) out += (char)(bits >> 4);
  return out;
}

// One phone's stream: what came so far, read as it arrives.
struct EventStream {
  NetSocket sock = NET_INVALID_SOCKET;
  std::string received;

  EventStream(int port, int source, const std::string& headers = "") {
    sock = test_connect_from(port, source);
    const std::string request = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
    if (sock != NET_INVALID_SOCKET) test_send_all(sock, request.data(), request.size());
  }
  ~EventStream() {
    if (sock != NET_INVALID_SOCKET) net_close(sock);
  }
  // The texts of the events whole so far, in order, with their ids.
  std::vector<std::pair<std::string, std::string>> events() const {
    std::vector<std::pair<std::string, std::string>> found;
    const size_t body = received.find("\r\n\r\n");
    for (size_t at = received.find("id: ", body); at != std::string::npos; at = received.find("id: ", at + 1)) {
      const size_t data = received.find("\ndata: ", at);
      const size_t end = received.find("\n\n", data);
      if (data == std::string::npos || end == std::string::npos) break;
      found.push_back(
          {received.substr(at + 4, data - at - 4), decode_base64(received.substr(data + 7, end - data - 7))});
    }
    return found;
  }
  // Reads until `count` events are whole (or the socket's 10 s limit, or the server's close).
  bool wait_events(size_t count) {
    char buf[65536];
    for (int reads = 0; reads < 1000 && events().size() < count; reads++) {
      const int got = net_recv(sock, buf, sizeof buf);
      if (got <= 0) return false;
      received.append(buf, (size_t)got);
    }
    return events().size() >= count;
  }
  // Whether the server closed the stream (within the socket's limit).
  bool closed() {
    char buf[4096];
    for (int reads = 0; reads < 1000; reads++) {
      const int got = net_recv(sock, buf, sizeof buf);
      if (got == 0) return true;
      if (got < 0) return false;
      received.append(buf, (size_t)got);
    }
    return false;
  }
};

std::string post_text(int port, const std::string& path, const std::string& body, int source = 1) {
  return http_exchange_from(port, source,
                            "POST " + path +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain;charset=UTF-8\r\n"
                                "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body);
}

std::string status_of(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

std::string newest_from_phone(ShareSession* session) {
  char* bytes = nullptr;
  size_t length = 0;
  message_shelf_copy_newest(&session->messages, MESSAGE_FROM_PHONE, &bytes, &length);
  std::string text = bytes ? std::string(bytes, length) : "<none>";
  free(bytes);
  return text;
}

void put_for_phone(ShareSession* session, const std::string& text) {
  ASSERT_NE(message_shelf_put(&session->messages, MESSAGE_TO_PHONE, text.data(), text.size()), 0u);
}
}  // namespace

// A page opened late gets what was sent before; an open one gets each new text without asking;
// a reconnecting one only what it missed.
TEST(MessageServer, TheStreamSendsKeptTextsThenEachNewOne) {
  TestServer server({"a.txt", "x"});
  ASSERT_EQ(server.start(), 0);
  const int port = server.session.port;
  const std::string multi = "line one\r\nline two\n\ndata: not an event";
  put_for_phone(&server.session, "first https://example.com/a?b=1");
  put_for_phone(&server.session, multi);
  EventStream phone(port, 2);
  ASSERT_TRUE(phone.wait_events(2));
  EXPECT_EQ(phone.received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(phone.received.find("Content-Type: text/event-stream\r\n"), std::string::npos);
  EXPECT_EQ(phone.received.find("Content-Length"), std::string::npos);
  EXPECT_EQ(phone.events()[0].second, "first https://example.com/a?b=1");
  EXPECT_EQ(phone.events()[1].second, multi);

  const std::string later = "ñ 🚢 שלום مرحبا";
  put_for_phone(&server.session, later);
  ASSERT_TRUE(phone.wait_events(3)) << "a new text comes on the open stream";
  EXPECT_EQ(phone.events()[2].second, later);

  // EventSource sends the last id it saw when it reconnects.
  const std::string last_id = phone.events()[1].first;
  EventStream resumed(port, 3, "Last-Event-ID: " + last_id + "\r\n");
  ASSERT_TRUE(resumed.wait_events(1));
  EXPECT_EQ(resumed.events()[0].second, later);
  put_for_phone(&server.session, "fourth");
  ASSERT_TRUE(resumed.wait_events(2));
  EXPECT_EQ(resumed.events().size(), 2u) << "nothing it had came again";
  EXPECT_EQ(resumed.events()[1].second, "fourth");
  // HEAD learns the head and nothing more.
  const std::string head = http_exchange(port, "HEAD /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_NE(head.find("text/event-stream"), std::string::npos);
  EXPECT_EQ(head.find("id: "), std::string::npos);
}

// Texts sent one after another faster than they go out all arrive, in order, and the largest whole.
TEST(MessageServer, EveryTextArrivesInOrderAtItsFullSize) {
  TestServer server;
  ASSERT_EQ(server.start(), 0);
  EventStream phone(server.session.port, 2);
  ASSERT_TRUE(wait_until([&] { return server.session.transfers.requests_seen.load() == 1; }));
  const std::string big(MESSAGE_LIMIT, 'z');
  put_for_phone(&server.session, big);
  for (int i = 0; i < 5; i++) put_for_phone(&server.session, "n" + std::to_string(i));
  ASSERT_TRUE(phone.wait_events(6));
  EXPECT_EQ(phone.events()[0].second, big);
  for (int i = 0; i < 5; i++) EXPECT_EQ(phone.events()[1 + i].second, "n" + std::to_string(i));
}

TEST(MessageServer, TheSessionsEndClosesTheStreams) {
  TestServer server;
  ASSERT_EQ(server.start(), 0);
  EventStream phone(server.session.port, 2);
  ASSERT_TRUE(wait_until([&] { return server.session.transfers.requests_seen.load() == 1; }));
  stop_server(&server.session);
  EXPECT_TRUE(phone.closed());
}

// Only the keyed page sends texts, and only what is a text arrives; the key's count of wrong
// tries holds for texts as for files.
TEST(MessageServer, ThePhonesTextIsKeptOnlyFromTheKeyedPage) {
  TestServer server;
  server.session.receiving.store(1);
  ASSERT_EQ(server.start(), 0);
  const int port = server.session.port;
  struct Case {
    std::string path;
    std::string body;
    std::string status;
  };
  const std::string rtl = "שלום עולם مرحبا بالعالم ñ 🚢";
  const Case cases[] = {
      {TEXT_PATH, rtl, "HTTP/1.1 204 No Content"},
      {"/text", "keyless", "HTTP/1.1 403 Forbidden"},
      {"/r/wrongkey22/text", "wrong key", "HTTP/1.1 403 Forbidden"},
      {TEXT_PATH, std::string(MESSAGE_LIMIT + 1024, 'a'), "HTTP/1.1 413 Content Too Large"},
      {TEXT_PATH, "caf\xC3", "HTTP/1.1 400 Bad Request"},
      {TEXT_PATH, "", "HTTP/1.1 400 Bad Request"},
      {TEXT_PATH, std::string(MESSAGE_LIMIT, 'b'), "HTTP/1.1 204 No Content"},
  };
  std::string newest = "<none>";
  for (const Case& c : cases) {
    EXPECT_EQ(status_of(post_text(port, c.path, c.body)), c.status) << c.path << " " << c.body.size();
    if (c.status.find("204") != std::string::npos) newest = c.body;
    EXPECT_EQ(newest_from_phone(&server.session), newest);
  }
  // Another method on the path, and a text while receiving is off.
  EXPECT_EQ(status_of(http_exchange(port, "GET " + TEXT_PATH + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")),
            "HTTP/1.1 405 Method Not Allowed");
  server.session.receiving.store(0);
  EXPECT_EQ(status_of(post_text(port, TEXT_PATH, "off")), "HTTP/1.1 403 Forbidden");
  // A page of another site cannot make the phone send one.
  const std::string cross = http_exchange(port, "POST " + TEXT_PATH +
                                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                    "Sec-Fetch-Site: cross-site\r\nContent-Length: 2\r\n\r\nhi");
  server.session.receiving.store(1);
  EXPECT_EQ(status_of(cross), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(newest_from_phone(&server.session), newest);
  // Five wrong keys from an address that never used the key, and it is refused the right one too.
  for (int i = 0; i < WRONG_KEYS_ALLOWED; i++) post_text(port, "/r/wrongkey22/text", "guess", 8);
  EXPECT_EQ(status_of(post_text(port, TEXT_PATH, "after guessing", 8)), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(status_of(post_text(port, TEXT_PATH, "another phone", 7)), "HTTP/1.1 204 No Content");
}

// Thirty phones holding their streams leave room for another's page; with every slot taken by a
// stream, a newcomer still gets in, and the stream that gave way can come back.
TEST(MessageServer, StreamsGiveWayToANewPhone) {
  TestServer server({"a.txt", "x"});
  ASSERT_EQ(server.start(), 0);
  const int port = server.session.port;
  std::vector<std::unique_ptr<EventStream>> phones;
  for (int i = 0; i < 30; i++) phones.push_back(std::make_unique<EventStream>(port, 10 + i));
  ASSERT_TRUE(wait_until([&] { return server.session.transfers.requests_seen.load() == 30; }));
  EXPECT_EQ(status_of(http_exchange_from(port, 100, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")), "HTTP/1.1 200 OK");
  for (int i = 30; i < 32; i++) phones.push_back(std::make_unique<EventStream>(port, 10 + i));
  ASSERT_TRUE(wait_until([&] { return server.session.transfers.requests_seen.load() == 33; }));
  EXPECT_EQ(status_of(http_exchange_from(port, 101, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")), "HTTP/1.1 200 OK");
  put_for_phone(&server.session, "to all");
  int reached = 0, closed = 0;
  for (auto& phone : phones) {
    if (phone->wait_events(1))
      reached++;
    else
      closed++;
  }
  EXPECT_EQ(closed, 1) << "one stream gave its slot to the page";
  EXPECT_EQ(reached, 31);
}
