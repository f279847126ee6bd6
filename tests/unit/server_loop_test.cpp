// The server loop's whole turns against scripted peers on a clock the test moves: who gets a
// slot of a full table, who is held and when a held connection comes in or goes, what the accept
// does when connections reset or descriptors run out, how long a refused body is drained, and
// that the poll sleeps until something is due. No socket and no sleep, but in the last tests,
// which make the wake and start a server that cannot serve.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/texts.h"
#include "platform/thread.h"
#include "server/admission.h"
#include "server/connection.h"
#include "server/server_loop.h"
#include "server/upload.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
const NetSocket LISTENER = 3, WAKE = 4;  // never opened: every call on them goes to the script
const NetSocket FIRST_PEER_SOCKET = 100;
const int64_t UNLIMITED = -1;

// One peer as the server's socket sees it.
struct Peer {
  enum End { STAYS, CLOSES, RESETS };
  uint32_t address = 0;
  std::string sent;              // what it has sent so far
  size_t read = 0;               // of which the server has read this much
  End end = STAYS;               // what the server's recv finds after all that was sent
  int64_t room = UNLIMITED;      // what its system still takes before the socket is full
  int64_t reads_per_second = 0;  // a steady reader: its room grows this much a second
  int64_t refilled_at = -1;
  bool gone = false;              // sends fail: the peer went away
  bool reset_in_backlog = false;  // reset before the server took it from the backlog
  std::string taken;              // everything the server's socket took
  bool closed = false;
  int64_t closed_at = -1;
};

// The listener, the peers, the wake and the clock. A poll that finds nothing ready lets its
// whole time-out pass, as the system's would.
struct ScriptedNet {
  int64_t now = 1000;
  std::map<NetSocket, Peer> peers;
  std::deque<NetSocket> backlog;
  NetSocket next = FIRST_PEER_SOCKET;
  int failing_accepts = 0;  // the next accepts fail for want of descriptors
  std::vector<int64_t> accepts_at;
  std::vector<int> timeouts;   // each poll's
  std::set<NetSocket> polled;  // the last poll's peers
  std::vector<NetSocket> closed_order;
  bool woken = false;                                                  // the wake's socket is readable
  std::multimap<int64_t, std::pair<NetSocket, std::string>> arrivals;  // bytes a peer sends at a time to come
  int64_t horizon = -1;  // when set, no poll sleeps past it: the test looks at that moment
};

void deliver_arrivals(ScriptedNet* net) {
  while (!net->arrivals.empty() && net->arrivals.begin()->first <= net->now) {
    const auto& [socket, bytes] = net->arrivals.begin()->second;
    net->peers.at(socket).sent += bytes;
    net->arrivals.erase(net->arrivals.begin());
  }
}

int scripted_recv(void* context, NetSocket socket, char* buf, int len) {
  ScriptedNet* net = (ScriptedNet*)context;
  if (socket == WAKE) {
    if (!net->woken) return NET_AGAIN;
    net->woken = false;
    buf[0] = 1;
    return 1;
  }
  Peer& p = net->peers.at(socket);
  if (p.read < p.sent.size()) {
    const size_t n = std::min((size_t)len, p.sent.size() - p.read);
    memcpy(buf, p.sent.data() + p.read, n);
    p.read += n;
    return (int)n;
  }
  return p.end == Peer::CLOSES ? 0 : p.end == Peer::RESETS ? NET_RESET : NET_AGAIN;
}

int64_t scripted_send(void* context, NetSocket socket, const char* buf, size_t len) {
  Peer& p = ((ScriptedNet*)context)->peers.at(socket);
  if (p.gone) return -1;
  int64_t n = (int64_t)len;
  if (p.room != UNLIMITED) {
    n = std::min(n, p.room);
    p.room -= n;
  }
  p.taken.append(buf, (size_t)n);
  return n;
}

void scripted_shutdown_send(void*, NetSocket) {}
void scripted_close(void* context, NetSocket socket) {
  ScriptedNet* net = (ScriptedNet*)context;
  Peer& p = net->peers.at(socket);
  EXPECT_FALSE(p.closed) << "closed twice";
  p.closed = true;
  p.closed_at = net->now;
  net->closed_order.push_back(socket);
}
void scripted_set_send_buffer(void*, NetSocket, int) {}
int64_t scripted_unacknowledged(void*, NetSocket, int64_t) { return -1; }
int64_t scripted_now(void* context) { return ((ScriptedNet*)context)->now; }

NetSocket scripted_accept(void* context, NetSocket listener, NetAcceptFailure* failure, uint32_t* address) {
  ScriptedNet* net = (ScriptedNet*)context;
  EXPECT_EQ(listener, LISTENER);
  net->accepts_at.push_back(net->now);
  if (net->failing_accepts > 0) {
    net->failing_accepts--;
    *failure = NET_ACCEPT_FAILED;
    return NET_INVALID_SOCKET;
  }
  if (net->backlog.empty()) {
    *failure = NET_ACCEPT_NONE_WAITING;
    return NET_INVALID_SOCKET;
  }
  const NetSocket socket = net->backlog.front();
  net->backlog.pop_front();
  if (net->peers.at(socket).reset_in_backlog) {
    *failure = NET_ACCEPT_RESET;
    return NET_INVALID_SOCKET;
  }
  *address = net->peers.at(socket).address;
  return socket;
}

bool peer_ready(const Peer& p, int want) {
  const bool readable = p.read < p.sent.size() || p.end != Peer::STAYS;
  const bool writable = p.gone || p.room == UNLIMITED || p.room > 0;
  return (want & NET_POLL_READ && readable) || (want & NET_POLL_WRITE && writable);
}

int ready_entries(ScriptedNet* net, NetPollEntry* entries, int count) {
  net->polled.clear();
  int ready = 0;
  for (int i = 0; i < count; i++) {
    NetPollEntry& e = entries[i];
    bool is_ready;
    if (e.socket == LISTENER) {
      is_ready = !net->backlog.empty() || net->failing_accepts > 0;
    } else if (e.socket == WAKE) {
      is_ready = net->woken;
    } else {
      net->polled.insert(e.socket);
      is_ready = peer_ready(net->peers.at(e.socket), e.want);
    }
    e.ready = is_ready ? e.want : 0;
    ready += is_ready;
  }
  return ready;
}

// Steady readers take what their rate allows of the time since they last read.
void read_steadily(ScriptedNet* net) {
  for (auto& [socket, p] : net->peers) {
    if (p.reads_per_second == 0) continue;
    if (p.refilled_at >= 0) p.room += p.reads_per_second * (net->now - p.refilled_at) / 1000;
    p.refilled_at = net->now;
  }
}

int scripted_poll(void* context, NetPollEntry* entries, int count, int timeout_ms) {
  ScriptedNet* net = (ScriptedNet*)context;
  net->timeouts.push_back(timeout_ms);
  deliver_arrivals(net);
  read_steadily(net);
  const int ready = ready_entries(net, entries, count);
  if (ready > 0) return ready;
  int64_t timed_out = net->now + timeout_ms;
  if (net->horizon >= 0 && net->horizon < timed_out) timed_out = std::max(net->now, net->horizon);
  if (net->arrivals.empty() || net->arrivals.begin()->first > timed_out) {
    net->now = timed_out;
    return 0;
  }
  net->now = net->arrivals.begin()->first;
  deliver_arrivals(net);
  return ready_entries(net, entries, count);
}

const uint32_t PHONE = 0xC0A80128;  // 192.168.1.40
uint32_t stranger(int i) { return 0x0A000000 + (uint32_t)i; }

const std::string PAGE_REQUEST = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
std::string download_request(int file) {
  return "GET /dl/" + std::to_string(file) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}
std::string status_of(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// A session with a small file (0) and a big one (1), served by a loop over the scripted net.
struct ScriptedServer {
  ScriptedNet net;
  ConnectionIo io = {&net,
                     scripted_recv,
                     scripted_send,
                     scripted_shutdown_send,
                     scripted_close,
                     scripted_set_send_buffer,
                     scripted_unacknowledged,
                     scripted_now,
                     scripted_accept,
                     scripted_poll};
  TestServer server{{"a.txt", "hello", "big.bin", pattern_bytes(1 << 20)}};
  ShareSession* session = &server.session;
  ServerLoop* loop = nullptr;

  // The limits are the session's when the loop opens.
  void open() { loop = server_loop_open(&io, LISTENER, WAKE, session->limits.hold_limit); }
  ~ScriptedServer() {
    if (loop) server_loop_close(loop, session);
  }
  // A connection from `address` that waits in the backlog, having sent `sent`.
  NetSocket connect(uint32_t address, const std::string& sent = "") {
    const NetSocket socket = net.next++;
    Peer& p = net.peers[socket];
    p.address = address;
    p.sent = sent;
    net.backlog.push_back(socket);
    return socket;
  }
  // A phone that sends `request`, reads its answer and closes.
  NetSocket ask(uint32_t address, const std::string& request) {
    const NetSocket socket = connect(address, request);
    peer(socket).end = Peer::CLOSES;
    return socket;
  }
  Peer& peer(NetSocket socket) { return net.peers.at(socket); }
  void turn() { server_loop_turn(loop, session); }
  // Turns until `done` or `turns` have passed; whether it came true.
  bool turn_until(const std::function<bool()>& done, int turns = 1000) {
    for (int i = 0; i < turns; i++) {
      if (done()) return true;
      turn();
    }
    return done();
  }
  // Turns until the clock has moved `ms` on, exactly (or 100,000 turns have passed).
  void run_for(int64_t ms) {
    net.horizon = net.now + ms;
    for (int i = 0; i < 100000 && net.now < net.horizon; i++) turn();
    net.horizon = -1;
  }
  bool backlog_taken() {
    return turn_until([&] { return net.backlog.empty(); });
  }
  // Held: taken from the backlog, neither polled nor closed.
  bool held(NetSocket socket) {
    return !peer(socket).closed && net.polled.count(socket) == 0 &&
           std::find(net.backlog.begin(), net.backlog.end(), socket) == net.backlog.end();
  }
  int count_closed(const std::vector<NetSocket>& sockets) {
    int n = 0;
    for (NetSocket s : sockets) n += peer(s).closed;
    return n;
  }
};
}  // namespace

// Strangers at several addresses fill the table with silent connections or requests they
// trickle: a phone at a new address gets its page in the same turn, and the silent ones that
// gave way are held rather than closed, each answered once it sends its request.
TEST(ServerLoop, ANewAddressGetsInWhenStrangersFillTheTable) {
  const int EXTRA = 8;
  for (int strangers : {3, 10, 30}) {
    for (bool trickled : {false, true}) {
      const std::string what = std::to_string(strangers) + (trickled ? " addresses trickling" : " addresses silent");
      ScriptedServer s;
      s.session->limits.receive_ms = 60000;  // none of them expires meanwhile
      s.open();
      std::vector<NetSocket> filling;
      for (int i = 0; i < CONNECTION_LIMIT + EXTRA; i++)
        filling.push_back(s.connect(stranger(i % strangers), trickled ? "GET / HTTP/1.1\r\nHo" : ""));
      ASSERT_TRUE(s.backlog_taken()) << what;
      const int64_t start = s.net.now;
      const NetSocket phone = s.ask(PHONE, download_request(0));
      ASSERT_TRUE(s.turn_until([&] { return s.peer(phone).closed; }, 3)) << what;
      EXPECT_EQ(body_of(s.peer(phone).taken), "hello") << what;
      EXPECT_EQ(s.net.now, start) << what << ": the phone waited";
      if (trickled) continue;
      EXPECT_EQ(s.count_closed(filling), 0) << what << ": a silent connection was closed";
      for (NetSocket f : filling) {
        s.peer(f).sent = download_request(0);
        s.peer(f).end = Peer::CLOSES;
      }
      EXPECT_TRUE(s.turn_until([&] { return s.count_closed(filling) == (int)filling.size(); })) << what;
      for (NetSocket f : filling) EXPECT_EQ(body_of(s.peer(f).taken), "hello") << what;
    }
  }
}

// With the table full, a newcomer takes the slot of the address holding the most, its
// connection that has waited longest for its request: held if it has sent nothing, closed if
// part of its request came (what came would be lost).
TEST(ServerLoop, TheAddressHoldingTheMostGivesWay) {
  for (bool trickled : {false, true}) {
    ScriptedServer s;
    s.session->limits.receive_ms = 60000;
    s.open();
    std::vector<NetSocket> a, b, c;
    for (int i = 0; i < 9; i++) c.push_back(s.connect(stranger(3)));
    for (int i = 0; i < 11; i++) b.push_back(s.connect(stranger(2)));
    for (int i = 0; i < 12; i++) a.push_back(s.connect(stranger(1), trickled ? "GET / HT" : ""));
    ASSERT_TRUE(s.backlog_taken());
    s.turn();
    const NetSocket phone = s.connect(PHONE);
    s.turn();
    s.turn();  // its poll shows the table as the last turn left it
    EXPECT_EQ(s.net.polled.count(phone), 1u) << "the newcomer was not let in";
    EXPECT_EQ(s.net.polled.count(a[0]), 0u) << "the oldest of the address holding the most stayed";
    for (size_t i = 1; i < a.size(); i++) EXPECT_EQ(s.net.polled.count(a[i]), 1u) << i;
    EXPECT_EQ(s.peer(a[0]).closed, trickled) << (trickled ? "part of a request was kept" : "a silent one was closed");
    EXPECT_EQ(s.count_closed(b) + s.count_closed(c), 0);
  }
}

// With every slot answering and the newcomer's address at its share of the table, none is taken
// from another address: the newcomer waits, held, and the first slot that frees is its own. Once
// the answers' phones have taken nothing for the stalled limit, they give way as silent
// connections do, and a download given away is no completed one.
TEST(ServerLoop, AnswersGiveWayOnlyOnceTheirPhonesStopTaking) {
  for (int strangers : {3, 30}) {
    ScriptedServer s;
    s.session->limits.stalled_answer_ms = 60000;
    s.session->limits.send_ms = 600000;  // nothing is dropped for taking nothing meanwhile
    s.session->limits.hold_past_share_ms = 600000;
    s.open();
    std::vector<NetSocket> stalled;
    for (int i = 0; i < CONNECTION_LIMIT; i++) {
      stalled.push_back(s.connect(stranger(i % strangers), download_request(1)));
      s.peer(stalled.back()).room = 1000;
    }
    ASSERT_TRUE(s.backlog_taken());
    // The last address holds the fewest, and as many as its share.
    const NetSocket waiting = s.ask(stranger(strangers - 1), download_request(0));
    s.run_for(30000);
    EXPECT_TRUE(s.held(waiting)) << strangers << ": answered although every slot was answering";
    EXPECT_EQ(s.session->transfers.files[1].active.load(), CONNECTION_LIMIT) << strangers << ": a download gave way";
    s.run_for(30000);  // past the stalled limit now
    EXPECT_TRUE(s.turn_until([&] { return s.peer(waiting).closed; }, 3)) << strangers;
    EXPECT_EQ(body_of(s.peer(waiting).taken), "hello");
    EXPECT_EQ(s.count_closed(stalled), 1) << strangers;
    EXPECT_EQ(s.session->transfers.files[1].completed.load(), 0) << "a download given away counted as completed";
  }
  ScriptedServer s;
  s.session->limits.stalled_answer_ms = 60000;
  s.session->limits.send_ms = 600000;
  s.open();
  std::vector<NetSocket> stalled;
  for (int i = 0; i < CONNECTION_LIMIT; i++) {
    stalled.push_back(s.connect(stranger(i % 3), download_request(1)));
    s.peer(stalled.back()).room = 1000;
  }
  ASSERT_TRUE(s.backlog_taken());
  const NetSocket waiting = s.ask(stranger(2), download_request(0));
  s.run_for(1000);
  ASSERT_TRUE(s.held(waiting));
  s.peer(stalled[5]).gone = true;
  EXPECT_TRUE(s.turn_until([&] { return s.peer(waiting).closed; }, 3)) << "the freed slot went elsewhere";
  EXPECT_EQ(body_of(s.peer(waiting).taken), "hello");
}

// Connections held for want of a slot come in as slots free: the oldest of the address holding
// the fewest first, so that one address's queue cannot keep a phone out, and an address at
// PEER_SHARE only once it holds less. Each held one's address holds its share of a table full of
// downloads, so none takes a slot before one frees.
TEST(ServerLoop, HeldConnectionsComeInAsSlotsFreeTheFewestFirst) {
  ScriptedServer s;
  s.session->limits.stalled_answer_ms = 600000;
  s.session->limits.send_ms = 600000;
  s.open();
  std::vector<NetSocket> a, c;
  for (int i = 0; i < PEER_SHARE; i++) a.push_back(s.connect(stranger(1), download_request(1)));
  const int rest = (CONNECTION_LIMIT - PEER_SHARE) / 2;
  for (int i = 0; i < rest; i++) s.connect(stranger(2), download_request(1));
  for (int i = 0; i < rest; i++) c.push_back(s.connect(stranger(3), download_request(1)));
  for (auto& [socket, p] : s.net.peers) p.room = 1000;
  ASSERT_TRUE(s.backlog_taken());
  // Oldest first: the address at PEER_SHARE, then the two at their share of the table.
  const NetSocket held_a = s.ask(stranger(1), download_request(0));
  const NetSocket held_b = s.ask(stranger(2), download_request(0));
  const NetSocket held_c = s.ask(stranger(3), download_request(0));
  ASSERT_TRUE(s.backlog_taken());
  s.run_for(1000);
  for (NetSocket h : {held_a, held_b, held_c}) ASSERT_TRUE(s.held(h));
  // A slot of the third address frees: its held one first, though the youngest, then the
  // second's as that slot frees again; the first address's waits while it holds PEER_SHARE.
  s.peer(c[0]).gone = true;
  EXPECT_TRUE(s.turn_until([&] { return s.peer(held_b).closed; }, 3));
  const std::vector<NetSocket> order(s.net.closed_order.end() - 2, s.net.closed_order.end());
  EXPECT_EQ(order, (std::vector<NetSocket>{held_c, held_b}));
  for (NetSocket h : {held_b, held_c}) EXPECT_EQ(body_of(s.peer(h).taken), "hello");
  s.run_for(1000);
  EXPECT_TRUE(s.held(held_a)) << "came in at its share";
  s.peer(a[0]).gone = true;
  EXPECT_TRUE(s.turn_until([&] { return s.peer(held_a).closed; }, 3));
  EXPECT_EQ(body_of(s.peer(held_a).taken), "hello");
}

// Three or thirty addresses hold 33 downloads they read steadily (20 to 100 KB/s each), none of
// them ever stalled: a phone at a new address gets its page within a second of its arrival, and
// then its download, each in the place of a reader of an address past its share; a reader given
// away is no completed download, and of the readers that came back, what finds no free slot waits.
TEST(ServerLoop, ANewAddressGetsInBesideSteadyReaders) {
  const int READERS = 33;
  for (int addresses : {3, 30}) {
    ScriptedServer s;
    s.open();
    std::vector<NetSocket> readers;
    for (int i = 0; i < READERS; i++) {
      readers.push_back(s.connect(stranger(i % addresses), download_request(1)));
      s.peer(readers.back()).room = 0;
      s.peer(readers.back()).reads_per_second = 20000 + 80000 * i / (READERS - 1);
    }
    ASSERT_TRUE(s.backlog_taken());
    s.run_for(2000);
    ASSERT_EQ(s.count_closed(readers), 0) << addresses;
    EXPECT_EQ(s.session->transfers.files[1].active.load(), CONNECTION_LIMIT) << addresses;
    const std::string what = std::to_string(addresses) + " addresses";
    for (const std::string& request : {PAGE_REQUEST, download_request(0)}) {
      const NetSocket phone = s.ask(PHONE, request);
      const int64_t arrived = s.net.now;
      s.run_for(1000);
      ASSERT_TRUE(s.peer(phone).closed) << what << ": " << request;
      EXPECT_LE(s.peer(phone).closed_at - arrived, 1000) << what;
      EXPECT_EQ(status_of(s.peer(phone).taken), "HTTP/1.1 200 OK") << what;
    }
    EXPECT_EQ(s.count_closed(readers), 2) << what << ": one reader each gave way";
    // The readers that gave way come back: one to the slot the phone left, the other waits, its
    // address holding its share.
    for (NetSocket r : readers)
      if (s.peer(r).closed) {
        const NetSocket again = s.connect(s.peer(r).address, download_request(1));
        s.peer(again).room = 0;
        s.peer(again).reads_per_second = 50000;
        readers.push_back(again);
      }
    s.run_for(2000);
    EXPECT_EQ(s.count_closed(readers), 2) << what << ": the readers took each other's places";
    EXPECT_EQ(s.session->transfers.files[1].completed.load(), 0) << what;
  }
}

// Bodies share the table too. An address sends at most PEER_UPLOADS at once: the rest are
// refused with 429 before any part file is made, and one sent again once another has ended is
// taken. Uploads trickled just above the floor rate from eight addresses fill the table, and a
// phone at a new address still gets its page at once, an upload giving way.
TEST(ServerLoop, UploadsShareTheTableAsDownloadsDo) {
  const int64_t FLOOR = 4096, TRICKLE_STEP_MS = 200;
  for (int addresses : {1, 8}) {
    ScriptedServer s;
    const std::string inbox = s.server.folder + "/inbox";
    snprintf(s.session->upload_folder, sizeof s.session->upload_folder, "%s", inbox.c_str());
    fs::create_directories(fs::u8path(inbox));
    s.session->limits.upload_floor_bytes_per_s = (int32_t)FLOOR;
    s.open();
    session_set_receiving(s.session, true);
    const auto count_parts = [&] {
      int parts = 0;
      for (const auto& entry : fs::directory_iterator(fs::u8path(inbox)))
        parts += entry.path().filename().u8string().find(UPLOAD_PART_SUFFIX) != std::string::npos;
      return parts;
    };
    const auto upload = [&](uint32_t address, int i) {
      const std::string name = "slow-" + std::to_string(i) + ".bin";
      const NetSocket socket = s.connect(
          address, "PUT " + UPLOAD_PATH + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10000000\r\n\r\n");
      // A little over the floor, a step at a time, for a minute.
      for (int64_t at = TRICKLE_STEP_MS; at < 60000; at += TRICKLE_STEP_MS)
        s.net.arrivals.insert({s.net.now + at, {socket, std::string((size_t)(FLOOR / 4), 'x')}});
      return socket;
    };
    std::vector<NetSocket> uploads;
    const int each = addresses == 1 ? 2 * PEER_UPLOADS : CONNECTION_LIMIT / addresses;
    for (int i = 0; i < addresses * each; i++) uploads.push_back(upload(stranger(i % addresses), i));
    ASSERT_TRUE(s.backlog_taken());
    const std::string what = std::to_string(addresses) + " addresses";
    const int allowed = addresses == 1 ? PEER_UPLOADS : CONNECTION_LIMIT;
    EXPECT_EQ(count_parts(), allowed) << what << ": none made for a refused body";
    int refused = 0;
    for (NetSocket u : uploads) {
      const std::string& taken = s.peer(u).taken;
      refused += status_of(taken) == "HTTP/1.1 429 Too Many Requests";
      if (!taken.empty()) {
        EXPECT_NE(taken.find("\r\nRetry-After: 1\r\n"), std::string::npos) << taken;
      }
    }
    EXPECT_EQ(refused, addresses * each - allowed) << what;
    s.run_for(30000);  // past the floor's first window: they keep pace
    EXPECT_EQ(s.session->transfers.uploads_active.load(), allowed) << what;
    EXPECT_EQ(count_parts(), allowed) << what;
    if (addresses == 1) {
      // Sent again while the address still sends its four: refused again; once one of them
      // has ended, taken.
      const NetSocket again = upload(stranger(0), 100);
      // A text is a body as well; another address's upload is not held back.
      const NetSocket text =
          s.connect(stranger(0), "POST /r/" + std::string(TEST_RECEIVE_KEY) +
                                     "/text HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\nhi");
      const NetSocket other = upload(stranger(1), 102);
      ASSERT_TRUE(s.backlog_taken());
      s.turn();
      EXPECT_EQ(status_of(s.peer(again).taken), "HTTP/1.1 429 Too Many Requests");
      EXPECT_EQ(status_of(s.peer(text).taken), "HTTP/1.1 429 Too Many Requests");
      EXPECT_EQ(s.peer(other).taken, "");
      EXPECT_EQ(count_parts(), PEER_UPLOADS + 1);
      s.peer(other).gone = true;
      s.peer(other).end = Peer::RESETS;
      s.peer(uploads[0]).gone = true;
      s.peer(uploads[0]).end = Peer::RESETS;
      const NetSocket retried = upload(stranger(0), 101);
      s.run_for(TRICKLE_STEP_MS);
      EXPECT_TRUE(s.peer(uploads[0]).closed);
      EXPECT_EQ(s.peer(retried).taken, "") << "taken, its body arriving";
      EXPECT_FALSE(s.peer(retried).closed);
      EXPECT_EQ(s.session->transfers.uploads_active.load(), PEER_UPLOADS);
    }
    const NetSocket phone = s.ask(PHONE, PAGE_REQUEST);
    const int64_t arrived = s.net.now;
    s.run_for(1000);
    ASSERT_TRUE(s.peer(phone).closed) << what;
    EXPECT_LE(s.peer(phone).closed_at - arrived, 1000) << what;
    EXPECT_EQ(status_of(s.peer(phone).taken), "HTTP/1.1 200 OK") << what;
    if (addresses > 1) {
      EXPECT_EQ(s.count_closed(uploads), 1) << what << ": one upload gave way";
    }
  }
}

// Connections past an address's share are held open, unread, until the hold time and no longer;
// the share itself is kept, and the oldest gives way first. Past the hold limit, the oldest held
// is closed at once.
TEST(ServerLoop, ConnectionsPastTheShareAreHeldUntilTheirTime) {
  const int PAST_SHARE = 8, HOLD_MS = 600;
  for (int hold_limit : {HOLD_LIMIT, 3}) {
    ScriptedServer s;
    s.session->limits.receive_ms = 60000;
    s.session->limits.hold_past_share_ms = HOLD_MS;
    s.session->limits.hold_limit = hold_limit;
    s.open();
    std::vector<NetSocket> silent;
    std::vector<int64_t> came_at;  // one a millisecond, so that each is older than the next
    for (int i = 0; i < PEER_SHARE + PAST_SHARE; i++) {
      silent.push_back(s.connect(stranger(1)));
      came_at.push_back(s.net.now);
      ASSERT_TRUE(s.backlog_taken());
      s.net.now += 1;
    }
    const NetSocket phone = s.ask(PHONE, PAGE_REQUEST);
    EXPECT_TRUE(s.turn_until([&] { return s.peer(phone).closed; }, 3));
    EXPECT_NE(s.peer(phone).taken.find("a.txt"), std::string::npos);
    s.run_for(HOLD_MS);
    EXPECT_EQ(s.count_closed(silent), PAST_SHARE) << hold_limit << ": held past their time";
    // silent[j] gave way when silent[PEER_SHARE + j] came; with the list full, it went when the
    // hold_limit-th after it was held.
    const int closed_at_once = std::max(0, PAST_SHARE - hold_limit);
    for (int j = 0; j < PAST_SHARE; j++) {
      const int64_t gave_way = came_at[(size_t)(PEER_SHARE + j)];
      const int64_t expected = j < closed_at_once ? came_at[(size_t)(PEER_SHARE + j + hold_limit)] : gave_way + HOLD_MS;
      EXPECT_EQ(s.peer(silent[(size_t)j]).closed_at, expected) << hold_limit << ": the held " << j;
    }
    s.run_for(30000);
    EXPECT_EQ(s.count_closed(silent), PAST_SHARE) << hold_limit << ": the share itself was closed";
  }
}

// Connections reset before their first byte, in the backlog or while held, are passed over: a
// phone behind them is answered in the same moment.
TEST(ServerLoop, ConnectionsResetBeforeTheirFirstByteArePassedOver) {
  ScriptedServer s;
  s.open();
  for (int i = 0; i < 5 * CONNECTION_LIMIT; i++) s.peer(s.connect(stranger(1))).reset_in_backlog = true;
  const int64_t start = s.net.now;
  const NetSocket phone = s.ask(PHONE, download_request(0));
  EXPECT_TRUE(s.turn_until([&] { return s.peer(phone).closed; }, 10));
  EXPECT_EQ(body_of(s.peer(phone).taken), "hello");
  EXPECT_EQ(s.net.now, start) << "the phone waited behind the resets";

  // Held ones that reset meanwhile: each is let in, read and closed, and the phone gets its page.
  ScriptedServer t;
  t.session->limits.receive_ms = 60000;
  t.open();
  std::vector<NetSocket> silent;
  for (int i = 0; i < PEER_SHARE + 20; i++) silent.push_back(t.connect(stranger(1)));
  ASSERT_TRUE(t.backlog_taken());
  for (NetSocket h : silent) t.peer(h).end = Peer::RESETS;
  const NetSocket later = t.ask(PHONE, download_request(0));
  EXPECT_TRUE(t.turn_until([&] { return t.peer(later).closed && t.count_closed(silent) == (int)silent.size(); }, 20));
  EXPECT_EQ(body_of(t.peer(later).taken), "hello");
}

// An accept that fails for want of descriptors closes connections only held first and tries
// again at once; with none held, the listener rests for the accept pause, and no longer.
TEST(ServerLoop, AFailedAcceptFreesHeldConnectionsOrPauses) {
  const int PAUSE_MS = 250;
  for (int past_share : {0, 20}) {
    ScriptedServer s;
    s.session->limits.receive_ms = 60000;
    s.session->limits.accept_pause_ms = PAUSE_MS;
    s.open();
    std::vector<NetSocket> silent;
    for (int i = 0; i < (past_share ? PEER_SHARE + past_share : 0); i++) silent.push_back(s.connect(stranger(1)));
    ASSERT_TRUE(s.backlog_taken());
    s.net.failing_accepts = 1;
    s.net.accepts_at.clear();
    const int64_t failed_at = s.net.now;
    const NetSocket phone = s.ask(PHONE, download_request(0));
    EXPECT_TRUE(s.turn_until([&] { return s.peer(phone).closed; }, 20));
    ASSERT_GE(s.net.accepts_at.size(), 2u);
    EXPECT_EQ(s.net.accepts_at[1] - s.net.accepts_at[0], past_share ? 0 : PAUSE_MS) << past_share;
    EXPECT_EQ(s.net.accepts_at[0], failed_at);
    EXPECT_EQ(s.count_closed(silent), past_share ? 16 : 0) << "held ones closed for the failed accept";
    EXPECT_EQ(body_of(s.peer(phone).taken), "hello");
  }
}

// A phone still sending a body we refused reads the answer only once it is done sending: the
// socket is drained while the body keeps coming, a linger past its last byte, and at most the
// drain limit.
TEST(ServerLoop, ARefusedBodyIsDrainedUntilItStopsOrTheDrainLimit) {
  const int64_t STEP_MS = 70, LINGER_MS = 1000, DRAIN_MS = 30000;
  struct Case {
    const char* name;
    int64_t sends_for_ms;  // the body keeps coming this long
    int64_t closed_after;  // from the request
  } cases[] = {
      {"twice the linger", 2 * LINGER_MS, 2 * LINGER_MS + LINGER_MS},
      {"past the drain limit", 60000, DRAIN_MS},
  };
  for (const Case& k : cases) {
    ScriptedServer s;
    s.session->receiving.store(0);
    s.open();
    const NetSocket phone = s.connect(
        PHONE, "PUT " + UPLOAD_PATH + "late.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 99000000\r\n\r\n");
    const int64_t start = s.net.now;
    for (int64_t at = STEP_MS; at < k.sends_for_ms; at += STEP_MS)
      s.net.arrivals.insert({start + at, {phone, pattern_bytes(10000)}});
    s.turn_until([&] { return s.peer(phone).closed; }, 100000);
    ASSERT_TRUE(s.peer(phone).closed) << k.name;
    EXPECT_EQ(status_of(s.peer(phone).taken), "HTTP/1.1 403 Forbidden") << k.name;
    EXPECT_GE(s.peer(phone).closed_at - start, k.closed_after - STEP_MS) << k.name << ": closed under the body";
    EXPECT_LE(s.peer(phone).closed_at - start, k.closed_after + STEP_MS) << k.name << ": drained past its limit";
  }
}

// The poll sleeps until something is due: long with nothing to do, an open stream included (the
// wake brings its texts), short while a download's count follows its phone, and no longer than
// the next deadline. A raised wake ends the sleep, and a text put meanwhile goes out in that turn.
TEST(ServerLoop, ThePollSleepsUntilSomethingIsDueOrItIsWoken) {
  ScriptedServer s;
  s.session->limits.receive_ms = 60000;
  s.open();
  s.turn();
  EXPECT_EQ(s.net.timeouts.back(), IDLE_POLL_MS) << "nothing to do";
  const NetSocket stream = s.connect(PHONE, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(s.backlog_taken());
  s.run_for(3 * IDLE_POLL_MS);
  EXPECT_EQ(s.net.timeouts.back(), IDLE_POLL_MS) << "a stream waiting for texts";
  const size_t head = s.peer(stream).taken.size();
  message_shelf_put(&s.session->messages, MESSAGE_TO_PHONE, "hi", 2);
  s.net.woken = true;
  const int64_t put_at = s.net.now;
  s.turn();
  EXPECT_EQ(s.peer(stream).taken.substr(head).find("data: aGk=\n\n") != std::string::npos, true)
      << "the text waited for a later turn";
  EXPECT_EQ(s.net.now, put_at);
  EXPECT_FALSE(s.net.woken) << "the wake was not read";

  const NetSocket download = s.connect(stranger(1), download_request(1));
  s.peer(download).room = 1000;
  ASSERT_TRUE(s.backlog_taken());
  s.run_for(1000);
  EXPECT_EQ(s.net.timeouts.back(), BUSY_POLL_MS) << "a download under way";

  ScriptedServer t;
  t.session->limits.receive_ms = 300;
  t.open();
  t.connect(stranger(2));
  ASSERT_TRUE(t.backlog_taken());
  t.turn();
  EXPECT_EQ(t.net.timeouts.back(), 300) << "a silent connection's receive limit";
}

// What an earlier run left half written goes each time receiving is switched on, and only then:
// a file the phone sent under a part file's name is no leftover.
TEST(ServerLoop, SwitchingReceivingOnClearsWhatAnEarlierRunLeftHalfWritten) {
  ScriptedServer s;
  const std::string inbox = s.server.folder + "/inbox";
  snprintf(s.session->upload_folder, sizeof s.session->upload_folder, "%s", inbox.c_str());
  fs::create_directories(fs::u8path(inbox));
  write_file(inbox, std::string("video.mp4") + UPLOAD_PART_SUFFIX, "half");
  write_file(inbox, "photo.jpg", "whole");
  auto stored = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::u8path(inbox)))
      if (entry.path().filename().u8string().find(":Zone.Identifier") == std::string::npos)
        names.insert(entry.path().filename().u8string());
    return names;
  };
  s.session->receiving.store(0);
  s.open();
  s.run_for(10000);
  EXPECT_EQ(stored().size(), 2u) << "removed while receiving was off";
  session_set_receiving(s.session, true);
  s.turn();
  EXPECT_EQ(stored(), std::set<std::string>{"photo.jpg"});
  const std::string name = "clip_ferrylink-part";  // a part file's name, as the phone's names are made plain
  const NetSocket phone = s.ask(PHONE, "PUT " + UPLOAD_PATH + "clip" + UPLOAD_PART_SUFFIX +
                                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nwhole");
  ASSERT_TRUE(s.turn_until([&] { return s.peer(phone).closed; }, 10));
  EXPECT_EQ(body_of(s.peer(phone).taken), "{\"name\": \"" + name + "\"}");
  session_set_receiving(s.session, false);
  s.run_for(1000);
  session_set_receiving(s.session, true);
  s.run_for(1000);
  EXPECT_EQ(stored(), (std::set<std::string>{"photo.jpg", name}));
}

// The window's news wakes the server: a text for the phone, a file listed, the receiving switch
// and the session's end each leave the wake's socket readable, once, until it is read. A text
// from the phone (the server's own) does not. Closed, the wake takes raises without effect.
TEST(ServerWake, TheWindowsNewsMakesTheWakeReadable) {
  net_startup();
  const std::string folder = make_temp_folder("wake");
  const std::string path = write_file(folder, "a.txt", "a");
  ShareSession session;
  session_clear(&session);
  ASSERT_EQ(session_alloc_files(&session), 0);
  const NetSocket wake = server_wake_open(&session.wake);
  ASSERT_NE(wake, NET_INVALID_SOCKET);
  auto readable = [&] {
    NetPollEntry entry = {wake, NET_POLL_READ, 0};
    const bool ready = net_poll(&entry, 1, 0) == 1;
    char buf[64];
    while (net_recv(wake, buf, sizeof buf) > 0) {
    }
    return ready;
  };
  // Loopback sockets (Windows) carry the byte at once, but not within the same instant.
  auto woken = [&] {
    NetPollEntry entry = {wake, NET_POLL_READ, 0};
    net_poll(&entry, 1, 5000);
    return readable();
  };
  struct Case {
    const char* name;
    std::function<void()> news;
    bool wakes;
  } cases[] = {
      {"a text for the phone", [&] { message_shelf_put(&session.messages, MESSAGE_TO_PHONE, "hi", 2); }, true},
      {"a text from the phone", [&] { message_shelf_put(&session.messages, MESSAGE_FROM_PHONE, "hi", 2); }, false},
      {"a file listed", [&] { session_add_path(&session, path.c_str()); }, true},
      {"receiving switched on", [&] { session_set_receiving(&session, true); }, true},
      {"the session's end", [&] { session_end(&session); }, true},
  };
  for (const Case& k : cases) {
    EXPECT_FALSE(readable()) << k.name << ": readable before";
    k.news();
    if (k.wakes) {
      EXPECT_TRUE(woken()) << k.name;
    } else {
      EXPECT_FALSE(readable()) << k.name;
    }
    EXPECT_FALSE(readable()) << k.name << ": still readable once read";
  }
  server_wake_close(&session.wake);
  message_shelf_put(&session.messages, MESSAGE_TO_PHONE, "after", 5);
  session_free_files(&session);
  remove_temp_folder(folder);
  net_cleanup();
}

// A server thread that cannot serve (here its listener cannot be made non-blocking) says so in
// the session and returns at once, rather than idling while the window shows a QR code.
TEST(ServerLoop, AServerThatCannotStartSaysSoAndReturns) {
  TestServer server;
  server.session.listen_socket = NET_INVALID_SOCKET;
  std::atomic<bool> returned{false};
  std::thread thread([&] {
    server_loop(&server.session);
    returned.store(true);
  });
  const bool quick = wait_until([&] { return returned.load(); }, 5000);
  if (!quick) session_end(&server.session);  // the old way: it idles until the session ends
  thread.join();
  EXPECT_TRUE(quick) << "it idled";
  EXPECT_EQ(server.session.server_failed.load(), 1);
  EXPECT_EQ(server.session.running.load(), 1) << "the session is the window's to end";
  EXPECT_EQ(server.session.wake.pair.wait, NET_INVALID_SOCKET) << "its wake stayed open";
}

// An open page hears of every change to the list on its stream in the turn the change wakes the
// loop, and a page built before a change that opens its stream after it is told at once; as the
// session ends, each waiting stream is told so before it closes.
TEST(ServerLoop, StreamsHearThatTheListChangedAndThatTheSessionEnds) {
  ScriptedServer s;
  s.session->serving = 1;
  s.open();
  const uint32_t built_at = s.session->list_version.load();
  const NetSocket stream =
      s.connect(PHONE, "GET /events?v=" + std::to_string(built_at) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(s.backlog_taken());
  s.run_for(3 * IDLE_POLL_MS);
  EXPECT_EQ(s.peer(stream).taken.find("event: list"), std::string::npos) << "told of a change that never was";
  const size_t before = s.peer(stream).taken.size();
  session_remove_path(s.session, 0);
  s.net.woken = true;
  s.turn();
  const std::string told = "event: list\ndata: " + std::to_string(s.session->list_version.load()) + "\n\n";
  EXPECT_EQ(s.peer(stream).taken.substr(before), told);

  const NetSocket late =
      s.connect(stranger(9), "GET /events?v=" + std::to_string(built_at) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(s.backlog_taken());
  EXPECT_NE(s.peer(late).taken.find(told), std::string::npos) << "a page built before the change was not told";

  server_loop_close(s.loop, s.session);
  s.loop = nullptr;
  for (NetSocket socket : {stream, late}) {
    EXPECT_TRUE(s.peer(socket).closed);
    const std::string& taken = s.peer(socket).taken;
    EXPECT_EQ(taken.substr(taken.size() - (sizeof STREAM_ENDED_EVENT - 1)), STREAM_ENDED_EVENT);
  }
}

// Strangers at 300 addresses guess keys, or PINs, ten a second on the fake clock while the share
// is private: their wrong codes are looked at no faster than the pace (the rest are answered 429
// unseen), the budget of that kind ends the code, and then a phone with the new key gets its
// page, from a new address or from one that guessed, as soon as the pace allows one more.
TEST(ServerLoop, ThreeHundredAddressesGuessingSpendTheBudgetAndThePhoneWithTheNewCodeGetsIn) {
  const int ADDRESSES = 300;
  for (bool pins : {false, true}) {
    SCOPED_TRACE(pins ? "PINs" : "keys");
    ScriptedServer s;
    s.session->private_share.store(1);
    snprintf(s.session->pin, sizeof s.session->pin, "135790");
    const std::string old_key = s.session->receive_key;
    s.open();
    const ServerLimits& limits = s.session->limits;
    const std::string guess = pins ? "GET /pin?pin=000000 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                                   : "GET /r/a2345678bc/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const int64_t start = s.net.now;
    int refused = 0, slowed = 0;
    for (int i = 0; i < 100000 && s.session->code_epoch.load() == 0; i++) {
      const NetSocket socket = s.ask(0x7F000001 + (uint32_t)(i % ADDRESSES), guess);
      ASSERT_TRUE(s.turn_until([&] { return s.peer(socket).closed; }));
      const std::string status = status_of(s.peer(socket).taken);
      refused += status == "HTTP/1.1 403 Forbidden";
      slowed += status == "HTTP/1.1 429 Too Many Requests";
      s.run_for(1000 / 10);
    }
    ASSERT_EQ(s.session->code_epoch.load(), 1u);
    const int budget = pins ? limits.wrong_pins_budget : limits.wrong_keys_budget;
    EXPECT_GE(refused, budget);
    EXPECT_GT(slowed, 0);
    EXPECT_GE(s.net.now - start, (int64_t)(budget - limits.wrong_try_burst) * limits.wrong_try_interval_ms)
        << "wrong codes came faster than the pace";
    const std::string key = s.session->receive_key;
    EXPECT_NE(key, old_key);
    s.run_for(limits.wrong_try_interval_ms);
    for (uint32_t phone : {0x7F000001u + 1000, 0x7F000001u}) {
      const NetSocket page = s.ask(phone, "GET /r/" + key + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      ASSERT_TRUE(s.turn_until([&] { return s.peer(page).closed; }));
      EXPECT_EQ(status_of(s.peer(page).taken), "HTTP/1.1 200 OK") << phone;
    }
    const NetSocket stale = s.ask(0x7F000001u + 2000, "GET /r/" + old_key + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(s.turn_until([&] { return s.peer(stale).closed; }));
    EXPECT_EQ(status_of(s.peer(stale).taken), "HTTP/1.1 403 Forbidden");
    EXPECT_NE(s.peer(stale).taken.find(TEXT_ES.pin_changed), std::string::npos) << "the page is told to scan again";
  }
}
