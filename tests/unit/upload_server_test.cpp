// Files sent from the phone over loopback: stored whole under a free name, never replacing one,
// nothing left behind when an upload fails, and every refusal with its status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "server/listener.h"
#include "core/texts.h"
#include "server/upload.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
// A receiving server whose upload folder is a fresh "inbox" inside the test's folder.
struct Receiver : TestServer {
  std::string inbox;
  Receiver() {
    inbox = folder + "/inbox";
    snprintf(session.upload_folder, sizeof session.upload_folder, "%s", inbox.c_str());
    session.receiving.store(1);
  }
  // Names in the inbox, hidden parts included. Under wine a file's mark of the web is a file of
  // its own beside it ("<name>:Zone.Identifier"); on NTFS it is a stream that no listing shows.
  std::set<std::string> stored() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::u8path(inbox), ec)) {
      std::string name = entry.path().filename().u8string();
      if (name.find(":Zone.Identifier") == std::string::npos) names.insert(name);
    }
    return names;
  }
  std::string content(const std::string& name) const {
    std::ifstream in(fs::u8path(inbox) / fs::u8path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

std::string put_head(const std::string& name, const std::string& headers) {
  return "PUT " + UPLOAD_PATH + name + " HTTP/1.1\r\nHost: 127.0.0.1:9877\r\n" + headers + "\r\n";
}

std::string put(int port, const std::string& name, const std::string& body, const std::string& extra = "") {
  return http_exchange(port, put_head(name, "Content-Length: " + std::to_string(body.size()) + "\r\n" + extra) + body);
}

std::string status_of(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

}  // namespace

TEST(Upload, FilesArriveWholeUnderTheirNames) {
  Receiver server;
  ASSERT_EQ(server.start(), 0);
  int port = server.session.port;
  struct Case {
    std::string encoded, body, stored;
  } cases[] = {
      {"empty.txt", "", "empty.txt"},
      {"one.bin", "x", "one.bin"},
      {"v%C3%ADdeo%20ma%C3%B1ana.mp4", pattern_bytes(10 << 20),
       "v\xC3\xAD"
       "deo ma\xC3\xB1"
       "ana.mp4"},
      {"..%2F..%2Fescape.txt", "inside", "escape.txt"},
      {"C%3A%5CWindows%5Cwin.ini", "ini", "win.ini"},
  };
  for (const Case& c : cases) {
    std::string answer = put(port, c.encoded, c.body);
    EXPECT_EQ(status_of(answer), "HTTP/1.1 201 Created") << c.encoded;
    EXPECT_EQ(body_of(answer), "{\"name\": \"" + c.stored + "\"}") << c.encoded;
    EXPECT_TRUE(server.content(c.stored) == c.body) << c.encoded;
  }
  EXPECT_EQ(server.stored().size(), std::size(cases))
      << "a part or a stray file was left: " << testing::PrintToString(server.stored());
  EXPECT_FALSE(fs::exists(fs::u8path(server.folder) / "escape.txt"));
  EXPECT_EQ(server.session.transfers.uploads_completed.load(), (int32_t)std::size(cases));
  EXPECT_EQ(server.session.transfers.uploads_active.load(), 0);
  // A name that exists is never replaced: the next free number is taken.
  EXPECT_EQ(body_of(put(port, "one.bin", "second")), "{\"name\": \"one (2).bin\"}");
  EXPECT_EQ(body_of(put(port, "one.bin", "third")), "{\"name\": \"one (3).bin\"}");
  EXPECT_EQ(server.content("one.bin"), "x");
#ifdef _WIN32
  // The mark of the web, as a browser leaves on its downloads.
  EXPECT_EQ(server.content("one (2).bin:Zone.Identifier"), "[ZoneTransfer]\r\nZoneId=3\r\n");
#endif
}

// Names Windows would take for a device, or that would show other than they are, are stored as
// plain files under a name that reads as it is; malformed UTF-8 is refused.
TEST(Upload, DeviceAndDisguisedNamesAreStoredAsPlainFiles) {
  Receiver server;
  ASSERT_EQ(server.start(), 0);
  int port = server.session.port;
  struct Case {
    std::string encoded, stored;
  } cases[] = {
      {"con%20.txt", "_con .txt"}, {"CONIN%24", "_CONIN$"},       {"CONOUT%24", "_CONOUT$"},
      {"CLOCK%24", "_CLOCK$"},     {"COM%C2%B9", "_COM\xC2\xB9"}, {"LPT%C2%B2.txt", "_LPT\xC2\xB2.txt"},
      {"COM0", "_COM0"},           {"LPT0.log", "_LPT0.log"},     {"photo%E2%80%AEgpj.exe", "photogpj.exe"},
  };
  for (const Case& c : cases) {
    std::string answer = put(port, c.encoded, "data");
    EXPECT_EQ(status_of(answer), "HTTP/1.1 201 Created") << c.encoded;
    EXPECT_EQ(body_of(answer), "{\"name\": \"" + c.stored + "\"}") << c.encoded;
    EXPECT_EQ(server.content(c.stored), "data") << c.encoded;
  }
  EXPECT_EQ(server.stored().size(), std::size(cases)) << testing::PrintToString(server.stored());
  for (const char* malformed : {"%E0%80%AF.txt", "%ED%A0%80.txt", "%F4%90%80%80.txt"}) {
    std::string answer = put(port, malformed, "data");
    EXPECT_EQ(status_of(answer), "HTTP/1.1 400 Bad Request") << malformed;
    EXPECT_EQ(body_of(answer), "The file name cannot be used.") << malformed;
  }
  EXPECT_EQ(server.stored().size(), std::size(cases));
}

TEST(Upload, TwoPhonesSendingTheSameNameAtOnceGetTwoFiles) {
  Receiver server;
  ASSERT_EQ(server.start(), 0);
  const std::string first = pattern_bytes(300000), second = std::string(200000, 'b');
  NetSocket a = test_connect(server.session.port), b = test_connect(server.session.port);
  std::string head_a = put_head("same.bin", "Content-Length: 300000\r\n");
  std::string head_b = put_head("same.bin", "Content-Length: 200000\r\n");
  test_send_all(a, head_a.data(), head_a.size());
  test_send_all(b, head_b.data(), head_b.size());
  test_send_all(a, first.data(), 1000);
  test_send_all(b, second.data(), 1000);
  ASSERT_TRUE(wait_until([&] { return server.session.transfers.uploads_active.load() == 2; }));
  test_send_all(b, second.data() + 1000, second.size() - 1000);
  test_send_all(a, first.data() + 1000, first.size() - 1000);
  std::string answer_a = read_to_end(a), answer_b = read_to_end(b);
  net_close(a);
  net_close(b);
  std::set<std::string> names = {body_of(answer_a), body_of(answer_b)};
  EXPECT_EQ(names, (std::set<std::string>{"{\"name\": \"same.bin\"}", "{\"name\": \"same (2).bin\"}"}));
  std::set<std::string> contents = {server.content("same.bin"), server.content("same (2).bin")};
  EXPECT_EQ(contents, (std::set<std::string>{first, second}));
  EXPECT_EQ(server.stored().size(), 2u);
}

// curl asks before it sends a body: the body follows the interim answer, then the real one.
TEST(Upload, ExpectContinueIsAnsweredBeforeTheBody) {
  Receiver server;
  ASSERT_EQ(server.start(), 0);
  NetSocket sock = test_connect(server.session.port);
  std::string head = put_head("asked.txt", "Content-Length: 5\r\nExpect: 100-continue\r\n");
  test_send_all(sock, head.data(), head.size());
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  std::string got;
  char buf[256];
  while (got.size() < interim.size()) {
    int n = net_recv(sock, buf, (int)(interim.size() - got.size()));
    if (n <= 0) break;
    got.append(buf, (size_t)n);
  }
  EXPECT_EQ(got, interim);
  test_send_all(sock, "hello", 5);
  std::string answer = read_to_end(sock);
  net_close(sock);
  EXPECT_EQ(status_of(answer), "HTTP/1.1 201 Created");
  EXPECT_EQ(server.content("asked.txt"), "hello");
}

// Two uploads that each fit the free space alone must not together go below the margin: the
// space an upload in progress has announced is counted as taken. The lengths leave a GiB either
// way, so other writers on the disk do not change the outcome.
TEST(Upload, UploadsInProgressReserveWhatTheyAnnounced) {
  Receiver server;
  ASSERT_EQ(server.start(), 0);
  fs::create_directories(fs::u8path(server.inbox));
  std::error_code ec;
  const int64_t available = (int64_t)fs::space(fs::u8path(server.inbox), ec).available;
  const int64_t GIB = 1LL << 30;
  if (ec || available < UPLOAD_SPACE_MARGIN + 4 * GIB) GTEST_SKIP() << "less than 4 GiB free";
  const int64_t first_length = available - UPLOAD_SPACE_MARGIN - GIB;
  NetSocket first = test_connect(server.session.port);
  std::string head = put_head("first.bin", "Content-Length: " + std::to_string(first_length) + "\r\n") + "x";
  test_send_all(first, head.data(), head.size());
  ASSERT_TRUE(wait_until([&] { return server.session.transfers.uploads_active.load() == 1; }));
  std::string second = put_head("second.bin", "Content-Length: " + std::to_string(2 * GIB) + "\r\n");
  EXPECT_EQ(status_of(http_exchange(server.session.port, second)), "HTTP/1.1 413 Content Too Large");
  net_close(first);
  ASSERT_TRUE(wait_until([&] { return server.session.transfers.uploads_active.load() == 0; }));
  // The reservation ends with the upload.
  EXPECT_EQ(server.session.transfers.upload_total.load(), 0);
  EXPECT_EQ(status_of(put(server.session.port, "small.bin", "abc")), "HTTP/1.1 201 Created");
}

// A part file that an earlier run left behind (it ended mid-upload) goes when receiving starts;
// that it stays while receiving is off, and that a phone's file under such a name stays, is
// proven on the fake clock (server_loop_test).
TEST(Upload, ReceivingClearsWhatAnEarlierRunLeftHalfWritten) {
  Receiver server;
  server.session.receiving.store(0);
  fs::create_directories(fs::u8path(server.inbox));
  write_file(server.inbox, std::string("video.mp4") + UPLOAD_PART_SUFFIX, "half");
  write_file(server.inbox, "photo.jpg", "whole");
  ASSERT_EQ(server.start(), 0);
  session_set_receiving(&server.session, true);
  EXPECT_TRUE(wait_until([&] { return server.stored() == std::set<std::string>{"photo.jpg"}; }));
  std::string answer = put(server.session.port, std::string("clip") + UPLOAD_PART_SUFFIX, "whole");
  EXPECT_EQ(body_of(answer), "{\"name\": \"clip_ferrylink-part\"}");
}

// Only a phone that scanned the code sends files: without the key or with a wrong one nothing is
// stored, and an address that keeps guessing is refused even the right key; other addresses are
// not, nor is a phone that has used the key. Each case comes from its own loopback address
// (127.0.0.<from>), in order.
TEST(Upload, OnlyTheReceivingKeyOpensReceiving) {
  Receiver server;
  server.session.limits.wrong_try_burst = 100;  // the pace of wrong codes is another test's
  ASSERT_EQ(server.start(), 0);
  const std::string wrong = "/r/a2345678bc/up/", key_page = std::string("/r/") + TEST_RECEIVE_KEY;
  auto put_to = [](const std::string& path, const std::string& name) {
    return "PUT " + path + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc";
  };
  auto get_page = [](const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; };
  struct Case {
    int from;
    std::string request, status;
  } cases[] = {
      {2, put_to("/up/", "keyless.txt"), "HTTP/1.1 403 Forbidden"},
      {3, put_to(wrong, "w1.txt"), "HTTP/1.1 403 Forbidden"},
      {3, put_to(wrong, "w2.txt"), "HTTP/1.1 403 Forbidden"},
      {3, put_to("/r/" + std::string(TEST_RECEIVE_KEY) + "x/up/", "longer.txt"), "HTTP/1.1 403 Forbidden"},
      {3, put_to("/r//up/", "empty.txt"), "HTTP/1.1 403 Forbidden"},
      {3, put_to(UPLOAD_PATH, "right.txt"), "HTTP/1.1 201 Created"},  // four wrong: still allowed
      {3, get_page("/r/wrong/"), "HTTP/1.1 403 Forbidden"},           // the fifth, from a phone that is in
      {3, put_to(UPLOAD_PATH, "late.txt"), "HTTP/1.1 201 Created"},
      {5, get_page("/r/wrong1/"), "HTTP/1.1 403 Forbidden"},
      {5, get_page("/r/wrong2/"), "HTTP/1.1 403 Forbidden"},
      {5, get_page("/r/wrong3/"), "HTTP/1.1 403 Forbidden"},
      {5, get_page("/r/wrong4/"), "HTTP/1.1 403 Forbidden"},
      {5, get_page("/r/wrong5/"), "HTTP/1.1 403 Forbidden"},
      {5, put_to(UPLOAD_PATH, "guessed.txt"), "HTTP/1.1 403 Forbidden"},
      {5, get_page(key_page), "HTTP/1.1 403 Forbidden"},
      {4, put_to(UPLOAD_PATH, "other.txt"), "HTTP/1.1 201 Created"},
      {4, get_page(key_page), "HTTP/1.1 200 OK"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(status_of(http_exchange_from(server.session.port, c.from, c.request)), c.status)
        << c.from << " " << c.request;
  EXPECT_EQ(server.stored(), (std::set<std::string>{"right.txt", "late.txt", "other.txt"}));
  // The page with the key has the section; without it, only the word to scan the code again.
  const std::string keyed = http_exchange_from(server.session.port, 4, get_page(key_page));
  const std::string keyless = http_exchange_from(server.session.port, 5, get_page("/"));
  EXPECT_NE(keyed.find("up-files"), std::string::npos);
  EXPECT_EQ(keyless.find("up-files"), std::string::npos);
  EXPECT_NE(keyless.find(TEXT_ES.upload_scan_again), std::string::npos);
}

// A head that two readers could read apart is believed by none, and each refusal says what was
// wrong: a blank before a header's colon (a Host that one reader would miss), two lengths, a head
// too large for the buffer, a length that is no number.
TEST(Upload, HeadsReadersCouldReadApartAreRefused) {
  Receiver server;
  ASSERT_EQ(server.start(), 0);
  const std::string put = "PUT " + UPLOAD_PATH + "a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  struct Case {
    std::string request, status, body;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost : evil.example\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
      {put + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", "HTTP/1.1 400 Bad Request", ""},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + std::string(3000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large", ""},
      {put + "Content-Length: -1\r\n\r\n", "HTTP/1.1 400 Bad Request", "The file length is not valid."},
      {put + "Content-Length: 0x10\r\n\r\n", "HTTP/1.1 400 Bad Request", "The file length is not valid."},
  };
  for (const Case& c : cases) {
    std::string answer = http_exchange(server.session.port, c.request);
    EXPECT_EQ(status_of(answer), c.status) << c.request.substr(0, 80);
    if (!c.body.empty()) {
      EXPECT_EQ(body_of(answer), c.body) << c.request.substr(0, 80);
    }
  }
  EXPECT_EQ(server.stored(), std::set<std::string>{});
}

TEST(Upload, AnUploadCutShortLeavesNothing) {
  for (bool by_session_end : {false, true}) {
    Receiver server;
    ASSERT_EQ(server.start(), 0);
    NetSocket sock = test_connect(server.session.port);
    std::string head = put_head("half.bin", "Content-Length: 1000000\r\n");
    std::string half = pattern_bytes(100000);
    test_send_all(sock, head.data(), head.size());
    test_send_all(sock, half.data(), half.size());
    const TransferStats& t = server.session.transfers;
    ASSERT_TRUE(wait_until([&] { return t.upload_received.load() == 100000; }));
    EXPECT_EQ(t.upload_total.load(), 1000000);
    EXPECT_EQ(server.stored(), (std::set<std::string>{std::string("half.bin") + UPLOAD_PART_SUFFIX}));
    if (by_session_end) {
      stop_server(&server.session);
    } else {
      net_close(sock);
      ASSERT_TRUE(wait_until([&] { return t.uploads_active.load() == 0; }));
    }
    EXPECT_EQ(server.stored(), std::set<std::string>{}) << (by_session_end ? "session ended" : "phone left");
    EXPECT_EQ(t.upload_received.load(), 0);
    EXPECT_EQ(t.upload_total.load(), 0);
    EXPECT_EQ(t.uploads_completed.load(), 0);
    if (by_session_end) net_close(sock);
  }
}

TEST(Upload, RefusalsCarryTheirStatusAndStoreNothing) {
  Receiver server;
  ASSERT_EQ(server.start(), 0);
  int port = server.session.port;
  struct Case {
    std::string request, status;
  } cases[] = {
      {put_head("a.txt", "") + "abc", "HTTP/1.1 411 Length Required"},
      {put_head("a.txt", "Transfer-Encoding: chunked\r\n") + "3\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 411 Length Required"},
      {put_head("a.txt", "Content-Length: 99999999999999999\r\n"), "HTTP/1.1 413 Content Too Large"},
      {put_head("a.txt", "Content-Length: -1\r\n"), "HTTP/1.1 400 Bad Request"},
      {put_head("a%zz.txt", "Content-Length: 3\r\n") + "abc", "HTTP/1.1 400 Bad Request"},
      {put_head("a.txt", "Content-Length: 3\r\nSec-Fetch-Site: cross-site\r\n") + "abc", "HTTP/1.1 403 Forbidden"},
      {put_head("a.txt", "Content-Length: 3\r\nOrigin: http://evil.example\r\n") + "abc", "HTTP/1.1 403 Forbidden"},
      {"OPTIONS /up/a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"PUT " + UPLOAD_PATH + "a.txt HTTP/1.1\r\nHost: rebind.example\r\nContent-Length: 3\r\n\r\nabc",
       "HTTP/1.1 421 Misdirected Request"},
  };
  for (const Case& c : cases) EXPECT_EQ(status_of(http_exchange(port, c.request)), c.status) << c.request;
  server.session.receiving.store(0);
  EXPECT_EQ(status_of(put(port, "a.txt", "abc")), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(server.stored(), std::set<std::string>{});
  EXPECT_EQ(server.session.transfers.uploads_active.load(), 0);
  // Other methods on the upload path are told it takes PUT alone.
  EXPECT_EQ(status_of(http_exchange(port, "GET " + UPLOAD_PATH + "a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")),
            "HTTP/1.1 405 Method Not Allowed");
}

#ifndef _WIN32
namespace {
int64_t peak_resident_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}
}  // namespace

// Memory stays fixed whatever the size: 5 GiB pass through the connection's 16 KiB chunk.
TEST(Upload, FiveGibibytesWithFixedMemory) {
  Receiver server;
  const int64_t SIZE = 5LL << 30;
  std::error_code ec;
  if (fs::space(fs::u8path(server.folder), ec).available < (uintmax_t)SIZE + (4ULL << 30))
    GTEST_SKIP() << "less than 9 GiB free for the 5 GiB upload";
  ASSERT_EQ(server.start(), 0);
  NetSocket sock = test_connect(server.session.port);
  std::string head = put_head("big.bin", "Content-Length: " + std::to_string(SIZE) + "\r\n");
  test_send_all(sock, head.data(), head.size());
  int64_t before = peak_resident_kib();
  std::vector<char> block(1 << 20);
  for (size_t i = 0; i < block.size(); i++) block[i] = (char)(i * 7);
  for (int64_t sent = 0; sent < SIZE; sent += (int64_t)block.size())
    ASSERT_EQ(test_send_all(sock, block.data(), block.size()), 0) << sent;
  std::string answer = read_to_end(sock);
  net_close(sock);
  EXPECT_EQ(body_of(answer), "{\"name\": \"big.bin\"}");
  EXPECT_LT(peak_resident_kib() - before, 32 * 1024) << "memory grew with the upload";
  EXPECT_EQ(fs::file_size(fs::u8path(server.inbox) / "big.bin", ec), (uintmax_t)SIZE);
  std::ifstream in(fs::u8path(server.inbox) / "big.bin", std::ios::binary);
  in.seekg(SIZE - (int64_t)block.size());
  std::vector<char> tail(block.size());
  in.read(tail.data(), (std::streamsize)tail.size());
  EXPECT_TRUE(tail == block) << "the last mebibyte differs";
}
#endif

// A browser reads the answer only after it has sent the whole body: the refusal must outlive it.
// The linger is short here; its limits are proven on the fake clock (server_loop_test).
TEST(Upload, ARefusalReachesAPhoneStillSendingItsBody) {
  Receiver server;
  server.session.receiving.store(0);
  server.session.limits.close_linger_ms = 100;
  ASSERT_EQ(server.start(), 0);
  const int PIECES = 10;
  const std::string piece = pattern_bytes(100000);
  NetSocket sock = test_connect(server.session.port);
  std::string head = put_head("late.bin", "Content-Length: " + std::to_string(PIECES * piece.size()) + "\r\n");
  test_send_all(sock, head.data(), head.size());
  bool sent = true;
  for (int i = 0; i < PIECES && sent; i++) {  // about three times the linger
    sent = test_send_all(sock, piece.data(), piece.size()) == 0;
    sleep_ms(30);
  }
  EXPECT_TRUE(sent) << "the connection was dropped under the body";
  EXPECT_EQ(status_of(read_to_end(sock)), "HTTP/1.1 403 Forbidden");
  net_close(sock);
}
