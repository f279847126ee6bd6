// Many connections at once over loopback: none waits for another, and the counters the window
// reads follow the downloads.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "server/admission.h"
#include "server/connection.h"
#include "server/listener.h"
#include "server/request.h"
#include "test_support.h"

namespace {
const int64_t BIG_SIZE = 64LL << 20;  // far more than loopback buffers hold: a stalled reader stays stalled

NetSocket send_request(int port, const std::string& path) {
  NetSocket sock = test_connect(port);
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (sock != NET_INVALID_SOCKET) test_send_all(sock, request.data(), request.size());
  return sock;
}

std::string read_at_least(NetSocket sock, size_t n) {
  std::string got;
  char buf[16384];
  while (got.size() < n) {
    int r = net_recv(sock, buf, sizeof buf);
    if (r <= 0) break;
    got.append(buf, (size_t)r);
  }
  return got;
}

std::string sparse_file(const std::string& folder, const std::string& name, int64_t size) {
  std::string path = write_file(folder, name, "");
  std::filesystem::resize_file(std::filesystem::u8path(path), (uintmax_t)size);
  return path;
}

// A server with a big file (entry 0), which stalled readers ask for, and two small ones.
struct BusyServer : TestServer {
  std::string small_a = pattern_bytes(3 << 20), small_b = pattern_bytes(1 << 20);
  BusyServer() : TestServer() {
    session_add_path(&session, sparse_file(folder, "big.bin", BIG_SIZE).c_str());
    session_add_path(&session, write_file(folder, "a.bin", small_a).c_str());
    session_add_path(&session, write_file(folder, "b.bin", small_b).c_str());
  }
  // A download of the big file whose client reads its first bytes and then stops reading.
  NetSocket stalled_download() {
    NetSocket sock = send_request(session.port, "/dl/0");
    read_at_least(sock, 1000);
    return sock;
  }
  // The same from the loopback address 127.0.0.<source>.
  NetSocket stalled_download_from(int source) {
    NetSocket sock = test_connect_from(session.port, source);
    const std::string request = "GET /dl/0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (sock != NET_INVALID_SOCKET) test_send_all(sock, request.data(), request.size());
    read_at_least(sock, 1000);
    return sock;
  }
};
}  // namespace

TEST(ConcurrentServer, PagesAndDownloadsGoOnWhileAnotherDownloadIsStalled) {
  BusyServer server;
  ASSERT_EQ(server.start(), 0);
  int port = server.session.port;
  NetSocket stalled = server.stalled_download();

  EXPECT_NE(get(port, "/").find("Descargar big.bin"), std::string::npos);
  // Two more downloads side by side, read in turns: each must progress while the other is unread.
  NetSocket a = send_request(port, "/dl/1"), b = send_request(port, "/dl/2");
  std::string got_a = read_at_least(a, 100000), got_b = read_at_least(b, 100000);
  got_a += read_to_end(a);
  got_b += read_to_end(b);
  EXPECT_TRUE(body_of(got_a) == server.small_a);
  EXPECT_TRUE(body_of(got_b) == server.small_b);
  net_close(a);
  net_close(b);
  EXPECT_NE(get(port, "/", "Accept-Language: en\r\n").find("Download a.bin"), std::string::npos);
  net_close(stalled);
}

TEST(ConcurrentServer, SilentConnectionsDoNotDelayARealRequest) {
  TestServer server({"a.txt", "hello"});
  ASSERT_EQ(server.start(), 0);
  std::vector<NetSocket> silent;
  for (int i = 0; i < 20; i++) silent.push_back(test_connect(server.session.port));
  int64_t start = monotonic_ms();
  std::string answer = get(server.session.port, "/dl/0");
  // Answered while the silent ones still hold their slots, not after their receive limit.
  EXPECT_LT(monotonic_ms() - start, RECEIVE_LIMIT_MS);
  EXPECT_EQ(body_of(answer), "hello");
  for (NetSocket s : silent) net_close(s);
}

namespace {
std::string get_from(int port, int source, const std::string& path) {
  return http_exchange_from(port, source, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}
}  // namespace

// Strangers at several addresses fill the table with silent connections or requests they
// trickle: a phone at a new address still gets its page, and the silent ones that gave way are
// held rather than closed, each answered once it sends its request. Over real sockets; the loop's
// tests (server_loop_test) prove who gives way and when on the fake clock.
TEST(ConcurrentServer, ANewAddressGetsInWhenStrangersFillTheTable) {
  const int PHONE = 200, FIRST_STRANGER = 10, EXTRA = 8;
  for (int strangers : {3, 10, 30}) {
    for (bool trickled : {false, true}) {
      TestServer server({"a.txt", "hello"});
      server.session.limits.receive_ms = 60000;  // none of them expires while the test runs
      ASSERT_EQ(server.start(), 0);
      const int port = server.session.port;
      const std::string what = std::to_string(strangers) + (trickled ? " addresses trickling" : " addresses silent");
      std::vector<NetSocket> held;
      for (int i = 0; i < CONNECTION_LIMIT + EXTRA; i++) {
        held.push_back(test_connect_from(port, FIRST_STRANGER + i % strangers));
        if (trickled) test_send_all(held.back(), "GET / HTTP/1.1\r\nHo", 19);
      }
      const int64_t start = monotonic_ms();
      EXPECT_EQ(body_of(get_from(port, PHONE, "/dl/0")), "hello") << what;
      EXPECT_LT(monotonic_ms() - start, 10000) << what;
      if (!trickled) {
        const std::string rest = "GET /dl/0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        for (NetSocket s : held) test_send_all(s, rest.data(), rest.size());
        // Read as each is answered, and closed as a phone does once it has the file: a held one
        // comes in only when a slot frees.
        int answered = 0, done = 0;
        wait_until(
            [&] {
              for (NetSocket& s : held) {
                NetPollEntry entry = {s, NET_POLL_READ, 0};
                if (s == NET_INVALID_SOCKET || net_poll(&entry, 1, 0) != 1) continue;
                answered += body_of(read_to_end(s)) == "hello";
                done++;
                net_close(s);
                s = NET_INVALID_SOCKET;
              }
              return done == (int)held.size();
            },
            10000);
        EXPECT_EQ(answered, (int)held.size()) << what << ": a silent connection was closed";
      }
      for (NetSocket s : held)
        if (s != NET_INVALID_SOCKET) net_close(s);
    }
  }
}

// With every slot answering, a newcomer from an address already holding its share of the table
// waits, held, and the first slot that frees is its own (that it waits meanwhile is proven on the
// fake clock).
TEST(ConcurrentServer, WithEverySlotAnsweringANewcomerWaitsForTheNextFreeSlot) {
  BusyServer server;
  server.session.limits.stalled_answer_ms = 60000;  // none counts as unread while the test runs
  ASSERT_EQ(server.start(), 0);
  const int port = server.session.port;
  std::vector<NetSocket> stalled;
  for (int i = 0; i < CONNECTION_LIMIT; i++) stalled.push_back(server.stalled_download_from(2 + i % 3));
  NetSocket waiting = test_connect_from(port, 4);  // holds 10 of the 32, as many as its share
  std::string request = "GET /dl/2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  test_send_all(waiting, request.data(), request.size());
  EXPECT_EQ(server.session.transfers.files[0].active.load(), CONNECTION_LIMIT) << "a download gave way";
  net_close(stalled.back());
  stalled.pop_back();
  EXPECT_TRUE(body_of(read_to_end(waiting)) == server.small_b);
  net_close(waiting);
  for (NetSocket s : stalled) net_close(s);
}

// Downloads nobody reads, from 3 or 30 addresses, fill the table: once their phones have taken
// nothing for the limit, the greediest address's gives its slot to a new address's page.
TEST(ConcurrentServer, ANewAddressGetsInPastDownloadsNobodyReads) {
  const int PHONE = 200, FIRST_STRANGER = 10;
  for (int strangers : {3, 30}) {
    BusyServer server;
    server.session.limits.stalled_answer_ms = 100;
    ASSERT_EQ(server.start(), 0);
    std::vector<NetSocket> stalled;
    for (int i = 0; i < CONNECTION_LIMIT; i++)
      stalled.push_back(server.stalled_download_from(FIRST_STRANGER + i % strangers));
    // Held until the downloads have taken nothing for the limit, then let in.
    const int64_t start = monotonic_ms();
    EXPECT_NE(get_from(server.session.port, PHONE, "/").find("big.bin"), std::string::npos) << strangers;
    EXPECT_LT(monotonic_ms() - start, 10000) << strangers;
    EXPECT_EQ(server.session.transfers.files[0].completed.load(), 0) << "a download given away counted as completed";
    for (NetSocket s : stalled) net_close(s);
  }
}

// Connections reset before they send a byte, most of them while they wait in the backlog: the
// server skips them and goes on accepting (on Windows accept reports each as an error of its own).
TEST(ConcurrentServer, ConnectionsResetInTheBacklogDoNotStopTheServer) {
  const int RESETS = 5000, STRANGER = 2, PHONE = 3;
  TestServer server({"a.txt", "hello"});
  ASSERT_EQ(server.start(), 0);
  const int port = server.session.port;
  int reset = 0;
  for (int i = 0; i < RESETS; i++) {
    NetSocket sock = test_connect_from(port, STRANGER);
    if (sock == NET_INVALID_SOCKET) continue;
    test_reset(sock);
    reset++;
  }
  EXPECT_GT(reset, RESETS / 2);
  const int64_t start = monotonic_ms();
  EXPECT_EQ(body_of(get_from(port, PHONE, "/dl/0")), "hello");
  EXPECT_LT(monotonic_ms() - start, 10000);
}

// Whatever one address keeps open (silent connections reopened without end, downloads it never
// reads, requests or uploads it trickles) it holds at most its share, and a phone at another
// address is answered. The limits are long here: each held connection would keep its slot.
TEST(ConcurrentServer, OneAddressHoldsNoMoreThanItsShare) {
  enum Hold { SILENT_CHURN, UNREAD_DOWNLOADS, TRICKLED_REQUESTS, TRICKLED_UPLOADS };
  const char* names[] = {"silent connections reopened", "unread downloads", "trickled requests", "trickled uploads"};
  const int STRANGER = 2, PHONE = 3, CHURN = 1000;
  for (Hold hold : {SILENT_CHURN, UNREAD_DOWNLOADS, TRICKLED_REQUESTS, TRICKLED_UPLOADS}) {
    BusyServer server;
    server.session.limits.receive_ms = 60000;
    const std::string inbox = server.folder + "/inbox";
    snprintf(server.session.upload_folder, sizeof server.session.upload_folder, "%s", inbox.c_str());
    server.session.receiving.store(1);
    ASSERT_EQ(server.start(), 0);
    const int port = server.session.port;
    auto open_one = [&]() {
      NetSocket sock = test_connect_from(port, STRANGER);
      std::string start =
          hold == UNREAD_DOWNLOADS    ? "GET /dl/0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
          : hold == TRICKLED_REQUESTS ? "GET / HTTP/1.1\r\nHo"
          : hold == TRICKLED_UPLOADS
              ? "PUT " + UPLOAD_PATH + "slow.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\nx"
              : "";
      if (sock != NET_INVALID_SOCKET) test_send_all(sock, start.data(), start.size());
      return sock;
    };
    std::vector<NetSocket> held;
    for (int i = 0; i < CONNECTION_LIMIT; i++) held.push_back(open_one());
    std::thread churn([&] {
      if (hold != SILENT_CHURN) return;
      for (int i = 0; i < CHURN; i++) {
        NetSocket& slot = held[(size_t)i % held.size()];
        if (slot != NET_INVALID_SOCKET) net_close(slot);
        slot = open_one();
      }
    });
    std::string page = get_from(port, PHONE, "/");
    churn.join();
    EXPECT_NE(page.find("big.bin"), std::string::npos) << names[hold];
    const TransferStats& t = server.session.transfers;
    if (hold == UNREAD_DOWNLOADS) {
      EXPECT_LE(t.files[0].active.load(), PEER_SHARE);
    } else if (hold == TRICKLED_UPLOADS) {
      // Each turn ends with no more: an upload is known only once its head is read.
      EXPECT_TRUE(wait_until([&] { return t.uploads_active.load() <= PEER_UPLOADS; }, 10000))
          << t.uploads_active.load();
    }
    for (NetSocket s : held)
      if (s != NET_INVALID_SOCKET) net_close(s);
  }
}

// Connections past an address's share are held open, unread, until their time is up, and then
// closed; the share itself is kept. Over real sockets; that none goes before its time, or after,
// is proven on the fake clock.
TEST(ConcurrentServer, ConnectionsPastTheShareAreHeldOpenUntilTheirTime) {
  TestServer server({"a.txt", "hello"});
  server.session.limits.receive_ms = 60000;
  server.session.limits.hold_past_share_ms = 600;
  ASSERT_EQ(server.start(), 0);
  const int STRANGER = 2, PHONE = 3, PAST_SHARE = 8;
  std::vector<NetSocket> silent;
  for (int i = 0; i < PEER_SHARE + PAST_SHARE; i++) silent.push_back(test_connect_from(server.session.port, STRANGER));
  EXPECT_NE(get_from(server.session.port, PHONE, "/").find("a.txt"), std::string::npos);
  auto closed_by_server = [&] {
    int closed = 0;
    for (NetSocket s : silent) {
      NetPollEntry entry = {s, NET_POLL_READ, 0};
      closed += net_poll(&entry, 1, 0) == 1;
    }
    return closed;
  };
  EXPECT_TRUE(wait_until([&] { return closed_by_server() == PAST_SHARE; }, 6000)) << "held past their time";
  EXPECT_EQ(closed_by_server(), PAST_SHARE) << "the share itself was closed";
  for (NetSocket s : silent) net_close(s);
}

TEST(ConcurrentServer, ShutdownAndStopEndADownloadAtOnce) {
  for (bool by_page : {true, false}) {
    BusyServer server;
    ASSERT_EQ(server.start(), 0);
    NetSocket stalled = server.stalled_download();
    if (by_page) {
      EXPECT_NE(get(server.session.port, "/shutdown").find("SESI\xC3\x93N TERMINADA"), std::string::npos);
      EXPECT_TRUE(wait_until([&] { return server.session.running.load() == 0; }, 1000));
    }
    int64_t start = monotonic_ms();
    stop_server(&server.session);
    EXPECT_LT(monotonic_ms() - start, SEND_LIMIT_MS / 2) << "stop waited for the stalled download";
    // The download was cut: the client sees its end long before the whole file.
    EXPECT_LT(read_to_end(stalled).size(), (size_t)BIG_SIZE);
    net_close(stalled);
  }
}

TEST(ConcurrentServer, CountersFollowEachDownload) {
  BusyServer server;
  ASSERT_EQ(server.start(), 0);
  int port = server.session.port;
  const TransferStats& t = server.session.transfers;
  NetSocket stalled = server.stalled_download();
  EXPECT_TRUE(wait_until([&] { return t.files[0].active.load() == 1; }));
  EXPECT_EQ(t.files[0].active_total.load(), BIG_SIZE);
  // The client may read the bytes a moment before the server thread has counted them.
  EXPECT_TRUE(wait_until([&] { return t.files[0].active_sent.load() > 0; }));

  struct Case {
    std::string path, headers;
    int file;
    bool completes;
  } cases[] = {
      {"/dl/1", "", 1, true},
      {"/dl/2", "Range: bytes=0-99\r\n", 2, false},       // a part that stops short
      {"/dl/2", "Range: bytes=99999999-\r\n", 2, false},  // 416: nothing sent
      {"/dl/2", "Range: bytes=100-\r\n", 2, true},        // resumed to the end
  };
  for (const Case& c : cases) {
    int before = t.files[c.file].completed.load();
    get(port, c.path, c.headers);
    EXPECT_TRUE(wait_until([&] { return t.files[c.file].active.load() == 0; })) << c.path << c.headers;
    EXPECT_EQ(t.files[c.file].completed.load(), before + (c.completes ? 1 : 0)) << c.path << c.headers;
  }
  TransferSummary running = summarize_transfers(&t, server.session.file_count);
  EXPECT_EQ(running.active, 1);
  EXPECT_EQ(running.active_file, 0);
  EXPECT_EQ(running.completed, 2);
  EXPECT_GE(t.bytes_sent.load(), (int64_t)(server.small_a.size() + server.small_b.size()));

  net_close(stalled);  // a download cut short leaves the counters as if it had never run
  EXPECT_TRUE(wait_until([&] { return t.files[0].active.load() == 0; }));
  EXPECT_EQ(t.files[0].active_sent.load(), 0);
  EXPECT_EQ(t.files[0].active_total.load(), 0);
  EXPECT_EQ(t.files[0].completed.load(), 0);
}

// The window tells that a phone reached the PC from the whole requests the server saw, and
// from whom: a connection that sends nothing is no phone.
TEST(ConcurrentServer, WholeRequestsAreCountedWithTheAddressTheyCameFrom) {
  TestServer server;
  ASSERT_EQ(server.start(), 0);
  const TransferStats& t = server.session.transfers;
  NetSocket silent = test_connect_from(server.session.port, 5);
  NetSocket phone = test_connect_from(server.session.port, 7);
  ASSERT_NE(silent, NET_INVALID_SOCKET);
  ASSERT_NE(phone, NET_INVALID_SOCKET);
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  test_send_all(phone, request.data(), request.size());
  EXPECT_FALSE(read_at_least(phone, 1).empty());
  EXPECT_TRUE(wait_until([&] { return t.requests_seen.load() == 1; }));
  char peer[SHARED_NAME_SIZE];
  shared_name_load(&t.last_peer, peer, sizeof peer);
  EXPECT_STREQ(peer, "127.0.0.7");
  net_close(phone);
  net_close(silent);
}

// Each wait has its limit, a setting here shortened far below its default: a silent connection,
// a download nobody reads and an upload that stops arriving are dropped once it passes, and
// nothing stays counted or on the disk.
TEST(ConcurrentServer, EachLimitDropsAStalledPeer) {
  BusyServer server;
  server.session.limits.receive_ms = 100;
  server.session.limits.send_ms = 300;
  server.session.limits.upload_idle_ms = 300;
  server.session.limits.close_linger_ms = 100;
  const std::string inbox = server.folder + "/inbox";
  snprintf(server.session.upload_folder, sizeof server.session.upload_folder, "%s", inbox.c_str());
  server.session.receiving.store(1);
  ASSERT_EQ(server.start(), 0);
  const TransferStats& t = server.session.transfers;

  NetSocket silent = test_connect(server.session.port);
  int64_t start = monotonic_ms();
  EXPECT_EQ(read_to_end(silent), "");
  // The receive limit, then the linger of a close over a request that never came: 200 ms here.
  EXPECT_LT(monotonic_ms() - start, RECEIVE_LIMIT_MS) << "the default receive limit or linger was used";
  net_close(silent);

  NetSocket unread = server.stalled_download();
  EXPECT_TRUE(wait_until([&] { return t.files[0].active.load() == 0; }, SEND_LIMIT_MS / 2))
      << "a download nobody reads was kept";
  net_close(unread);

  NetSocket stopped = test_connect(server.session.port);
  std::string head = "PUT " + UPLOAD_PATH + "stops.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n";
  head += pattern_bytes(1000);
  test_send_all(stopped, head.data(), head.size());
  ASSERT_TRUE(wait_until([&] { return t.upload_received.load() == 1000; }));
  EXPECT_TRUE(wait_until([&] { return t.uploads_active.load() == 0; }, UPLOAD_IDLE_LIMIT_MS / 2))
      << "an upload that stopped arriving was kept";
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(inbox), ec)) << "its part file stayed";
  net_close(stopped);
}

// The window counts what reached the phone, not what waits in the socket's buffers: a slow
// reader's count stays within two percentage points, or a second of its rate, of what it read; a
// phone that gives up once the whole file is queued is not counted as a completed download; a
// HEAD request is no download at all.
TEST(ConcurrentServer, CountersFollowWhatThePhoneReceived) {
  const size_t SIZE = 1500000, RATE = 300000, PIECE = 15000;
  TestServer server({"slow.bin", pattern_bytes(SIZE), "given-up.bin", pattern_bytes(3 << 20)});
  ASSERT_EQ(server.start(), 0);
  const int port = server.session.port;
  const FileTransfers& slow = server.session.transfers.files[0];

  NetSocket reader = test_connect_from(port, 2, 32 * 1024);  // a phone on a slow link
  std::string request = "GET /dl/0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  test_send_all(reader, request.data(), request.size());
  std::string got = read_at_least(reader, 2000);
  const size_t head = got.find("\r\n\r\n") + 4;
  int64_t worst = 0;
  while (got.size() - head < SIZE) {
    std::string piece = read_at_least(reader, PIECE);
    if (piece.empty()) break;
    got += piece;
    sleep_ms((int)(1000 * piece.size() / RATE));
    int64_t ahead = slow.active_sent.load() - (int64_t)(got.size() - head);
    if (slow.active.load() == 1 && ahead > worst) worst = ahead;
  }
  // The window is at most two points or a second of the rate ahead: where the system tells
  // what the peer acknowledged, and where it does not (wine) by the send buffer's pace.
  const int64_t bound = std::max<int64_t>(SIZE / 50, RATE);
  EXPECT_LE(worst, bound) << "the window ran ahead of the phone";
  EXPECT_EQ(got.size() - head, SIZE);
  net_close(reader);
  EXPECT_TRUE(wait_until([&] { return slow.completed.load() == 1; })) << "read whole and closed in order";

  // The whole file fits the buffers on the way: the one who stops reading after a third of it
  // and leaves has not received it.
  const FileTransfers& given_up = server.session.transfers.files[1];
  NetSocket quitter = send_request(port, "/dl/1");
  read_at_least(quitter, 1 << 20);
  net_close(quitter);
  EXPECT_TRUE(wait_until([&] { return given_up.active.load() == 0; }));
  EXPECT_EQ(given_up.completed.load(), 0) << "a phone that gave up was counted as complete";

  std::string headed = http_exchange(port, "HEAD /dl/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(body_of(headed).size(), (size_t)(3 << 20));
  EXPECT_EQ(given_up.completed.load(), 0) << "a HEAD request was counted as a download";
  EXPECT_EQ(given_up.active.load(), 0);
}

// A phone whose system took the whole file but that reset before reading the rest (a download
// killed part-way) has not received it, though no send failed: the reset is told apart from an
// orderly close on the real sockets, natively and under wine.
TEST(ConcurrentServer, AResetAfterTheWholeFileWasTakenIsNoCompletedDownload) {
  const size_t SIZE = 200000;
  TestServer server({"photo.jpg", pattern_bytes(SIZE)});
  ASSERT_EQ(server.start(), 0);
  const FileTransfers& f = server.session.transfers.files[0];
  // A receive buffer the rest fits in whole.
  NetSocket killed = test_connect_from(server.session.port, 2, 1 << 20);
  const std::string request = "GET /dl/0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  test_send_all(killed, request.data(), request.size());
  ASSERT_GE(read_at_least(killed, SIZE / 2).size(), SIZE / 2);
  // Every byte handed (and, where the system tells, taken by the phone's side), then closed over
  // what it never read: a reset.
  ASSERT_TRUE(wait_until([&] { return f.active_sent.load() == (int64_t)SIZE; }));
  net_close(killed);
  EXPECT_TRUE(wait_until([&] { return f.active.load() == 0; }));
  EXPECT_EQ(f.completed.load(), 0) << "a download killed after its system took the rest was counted";

  EXPECT_EQ(body_of(get(server.session.port, "/dl/0")).size(), SIZE);
  EXPECT_TRUE(wait_until([&] { return f.completed.load() == 1; })) << "read whole and closed in order";
}
