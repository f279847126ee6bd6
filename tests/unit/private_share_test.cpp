// A private share over real loopback sockets: every route under the session's key, the PIN's page
// in the phone's language and the way from the right PIN to the keyed page, and the streams that
// end when the share becomes private or the code changes.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "core/message_shelf.h"
#include "core/texts.h"
#include "test_support.h"

namespace {
std::string status_of(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
std::string header_of(const std::string& answer, const std::string& name) {
  const size_t at = answer.find("\r\n" + name + ": ");
  if (at == std::string::npos || at > answer.find("\r\n\r\n")) return "<none>";
  const size_t from = at + name.size() + 4;
  return answer.substr(from, answer.find("\r\n", from) - from);
}
std::string request(const std::string& method, const std::string& path, const std::string& headers = "",
                    const std::string& body = "") {
  return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
         (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") + "\r\n" + body;
}
const std::string KEYED = std::string("/r/") + TEST_RECEIVE_KEY;

// Two files, receiving on (so that a text may come), the pace of wrong codes out of the way.
struct PrivateServer {
  TestServer server{{"a.txt", "hello world", "b.txt", "second"}};
  int port = 0;
  PrivateServer() {
    server.session.limits.wrong_try_burst = 1000;
    server.session.receiving.store(1);
    snprintf(server.session.pin, sizeof server.session.pin, "135790");
    EXPECT_EQ(server.start(), 0);
    port = server.session.port;
  }
  std::string ask(const std::string& req, int source = 1) { return http_exchange_from(port, source, req); }
  std::string key() {
    char key[RECEIVE_KEY_SIZE];
    session_read_code(&server.session, key, nullptr);
    return key;
  }
  std::string pin() {
    char pin[PIN_SIZE];
    session_read_code(&server.session, nullptr, pin);
    return pin;
  }
};
}  // namespace

// Each route with the key and without, the share open and private: open, everything is as it
// was; private, nothing without the key (a page asks for the PIN) and everything under it, a
// resumed download included.
TEST(PrivateShare, EveryRouteNeedsTheKeyWhilePrivate) {
  PrivateServer s;
  struct Route {
    std::string method, path, headers, body, open_status;
  } routes[] = {
      {"GET", "/", "", "", "HTTP/1.1 200 OK"},
      {"GET", "/dl/0", "Range: bytes=6-\r\n", "", "HTTP/1.1 206 Partial Content"},
      {"GET", "/all", "", "", "HTTP/1.1 200 OK"},
      {"GET", "/thumb/0", "", "", "HTTP/1.1 404 Not Found"},  // no maker in the portable build
      {"HEAD", "/events", "", "", "HTTP/1.1 200 OK"},
      {"POST", "/text", "", "from the phone", "<key needed>"},
  };
  for (bool private_share : {false, true}) {
    session_set_private(&s.server.session, private_share);
    for (const Route& r : routes) {
      SCOPED_TRACE(r.method + " " + r.path + (private_share ? " private" : " open"));
      const std::string keyless = s.ask(request(r.method, r.path, r.headers, r.body));
      const std::string keyed = s.ask(request(r.method, KEYED + r.path, r.headers, r.body));
      const std::string with_key_status = r.method == "POST" ? "HTTP/1.1 204 No Content" : r.open_status;
      EXPECT_EQ(status_of(keyed), with_key_status);
      const bool refused = private_share || r.open_status == "<key needed>";
      EXPECT_EQ(status_of(keyless), refused ? "HTTP/1.1 403 Forbidden" : r.open_status);
      if (r.path == "/dl/0") {
        EXPECT_EQ(body_of(keyed), "world");
      }
      if (refused && r.method == "GET") {
        EXPECT_NE(keyless.find("<form method='get' action='/pin'>"), std::string::npos) << "the PIN is asked for";
      }
      if (keyless.find("hello") != std::string::npos) {
        EXPECT_FALSE(refused) << "no byte of a file without the key";
      }
    }
  }
  // The keyed page keeps its links under the key and tells no other site where it came from.
  const std::string page = s.ask(request("GET", KEYED + "/"));
  EXPECT_EQ(header_of(page, "Referrer-Policy"), "no-referrer");
  EXPECT_NE(page.find("<a href='" + KEYED + "/dl/1'"), std::string::npos);
  EXPECT_NE(page.find("href='" + KEYED + "/all/"), std::string::npos);
  EXPECT_NE(page.find("href='" + KEYED + "/shutdown'"), std::string::npos);
  EXPECT_EQ(page.find("href='/dl/"), std::string::npos);
  // Unticked, the plain address is the open page again.
  session_set_private(&s.server.session, false);
  EXPECT_EQ(status_of(s.ask(request("GET", "/"))), "HTTP/1.1 200 OK");
  EXPECT_EQ(status_of(s.ask(request("GET", "/dl/1"))), "HTTP/1.1 200 OK");
}

// The PIN's page in the phone's language; the right PIN leads to the keyed page, a wrong one is
// said and counted: twenty of them, from as many addresses, draw a new code, and the new PIN
// leads to the new key at once.
TEST(PrivateShare, ThePinLeadsToTheKeyedPageInBothLanguages) {
  PrivateServer s;
  EXPECT_EQ(s.ask(request("GET", "/pin?pin=123456")),
            "HTTP/1.1 303 See Other\r\nLocation: /\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
      << "an open share asks for no PIN";
  session_set_private(&s.server.session, true);
  struct Language {
    const char* header;
    const UiText* text;
  } languages[] = {{"Accept-Language: en-GB,en;q=0.8\r\n", &TEXT_EN}, {"Accept-Language: es-ES\r\n", &TEXT_ES}};
  int source = 10;
  for (const Language& l : languages) {
    const std::string asked = s.ask(request("GET", "/", l.header));
    EXPECT_EQ(status_of(asked), "HTTP/1.1 403 Forbidden");
    EXPECT_NE(body_of(asked).find(l.text->pin_title), std::string::npos) << l.header;
    EXPECT_EQ(body_of(asked).find(l.text->pin_wrong), std::string::npos);
    const std::string wrong = s.ask(request("GET", "/pin?pin=000000", l.header), source++);
    EXPECT_EQ(status_of(wrong), "HTTP/1.1 403 Forbidden");
    EXPECT_NE(body_of(wrong).find(l.text->pin_wrong), std::string::npos) << l.header;
    const std::string right = s.ask(request("GET", "/pin?pin=" + s.pin(), l.header), source++);
    EXPECT_EQ(status_of(right), "HTTP/1.1 303 See Other");
    EXPECT_EQ(header_of(right, "Location"), "/r/" + s.key() + "/");
    EXPECT_EQ(header_of(right, "Referrer-Policy"), "no-referrer");
  }
  // Nothing typed is asked again, and counts for nothing: twenty of them draw no new code.
  for (int i = 0; i < WRONG_PINS_BUDGET; i++) {
    const std::string empty = s.ask(request("GET", i % 2 ? "/pin" : "/pin?pin="), source);
    EXPECT_EQ(status_of(empty), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(body_of(empty).find(TEXT_ES.pin_wrong), std::string::npos);
  }
  EXPECT_EQ(s.server.session.code_epoch.load(), 0u);
  const std::string old_key = s.key(), old_pin = s.pin();
  for (int i = 2; i < WRONG_PINS_BUDGET; i++)
    EXPECT_EQ(status_of(s.ask(request("GET", "/pin?x=1&pin=" + std::string(old_pin == "999999" ? "999998" : "999999")),
                              source++)),
              "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(s.server.session.code_epoch.load(), 1u);
  EXPECT_NE(s.key(), old_key);
  const std::string right = s.ask(request("GET", "/pin?pin=" + s.pin()), source++);
  EXPECT_EQ(header_of(right, "Location"), "/r/" + s.key() + "/");
  EXPECT_EQ(status_of(s.ask(request("GET", "/r/" + s.key() + "/"), source++)), "HTTP/1.1 200 OK");
  // A page that holds the old key is told the code changed.
  const std::string stale = s.ask(request("GET", "/r/" + old_key + "/", "Accept-Language: en\r\n"), source++);
  EXPECT_EQ(status_of(stale), "HTTP/1.1 403 Forbidden");
  EXPECT_NE(body_of(stale).find(TEXT_EN.pin_changed), std::string::npos);
}

// Ticking the box ends the streams opened without the key, with the word why; one under the key
// goes on until the code changes.
TEST(PrivateShare, StreamsEndWhenTheirPageMayNoLongerSeeTheShare) {
  PrivateServer s;
  NetSocket keyless = test_connect_from(s.port, 2), keyed = test_connect_from(s.port, 3);
  ASSERT_NE(keyless, NET_INVALID_SOCKET);
  ASSERT_NE(keyed, NET_INVALID_SOCKET);
  const std::string open_stream = request("GET", "/events"), keyed_stream = request("GET", KEYED + "/events");
  test_send_all(keyless, open_stream.data(), open_stream.size());
  test_send_all(keyed, keyed_stream.data(), keyed_stream.size());
  char head[512];
  EXPECT_GT(net_recv(keyless, head, sizeof head), 0);
  EXPECT_GT(net_recv(keyed, head, sizeof head), 0);
  session_set_private(&s.server.session, true);
  const std::string ended = read_to_end(keyless);
  EXPECT_NE(ended.find("event: private\n"), std::string::npos) << ended;
  net_close(keyless);
  // Wrong PINs spend the budget: a new code.
  for (int i = 0; i < WRONG_PINS_BUDGET; i++) s.ask(request("GET", "/pin?pin=x"), 20 + i);
  const std::string rekeyed = read_to_end(keyed);
  EXPECT_EQ(rekeyed.find("event: private"), std::string::npos);
  EXPECT_NE(rekeyed.find("event: rekey\n"), std::string::npos) << rekeyed;
  net_close(keyed);
}
