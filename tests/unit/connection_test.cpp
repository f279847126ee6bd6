// The connection's state machine against a phone played by a script, on a clock the test moves:
// what counts as a completed download, the send buffer's pace, and the limits on a head and an
// upload, without a socket or a wait.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/connection.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
const NetSocket SCRIPTED_SOCKET = 7;  // never opened: every call on it goes to the script
const int64_t UNLIMITED = -1;

// A phone as the server's socket sees it, and the clock.
struct ScriptedPhone {
  enum End { STAYS, CLOSES, RESETS };
  std::string sent;     // what the phone has sent so far
  size_t read = 0;      // of which the server has read this much
  End end = STAYS;      // what the server's recv finds after all that was sent
  std::string trickle;  // sent one byte a turn
  // What its system still takes before the socket is full, and what it takes more each turn.
  int64_t room = UNLIMITED;
  int64_t room_per_turn = 0;
  int64_t gone_after = UNLIMITED;  // the phone is gone: sends fail once this much was taken
  int64_t unacknowledged = -1;     // what its system has not acknowledged; -1: the system does not tell
  std::string taken;               // everything the server's socket took
  int send_buffer = 0;             // the send buffer last asked for
  bool shut = false, closed = false;
  int64_t now = 1000;
};

int scripted_recv(void* context, NetSocket, char* buf, int len) {
  ScriptedPhone* phone = (ScriptedPhone*)context;
  if (phone->read < phone->sent.size()) {
    size_t n = std::min((size_t)len, phone->sent.size() - phone->read);
    memcpy(buf, phone->sent.data() + phone->read, n);
    phone->read += n;
    return (int)n;
  }
  return phone->end == ScriptedPhone::CLOSES ? 0 : phone->end == ScriptedPhone::RESETS ? NET_RESET : NET_AGAIN;
}

int64_t scripted_send(void* context, NetSocket, const char* buf, size_t len) {
  ScriptedPhone* phone = (ScriptedPhone*)context;
  int64_t n = (int64_t)len;
  if (phone->gone_after != UNLIMITED) {
    if ((int64_t)phone->taken.size() >= phone->gone_after) return -1;
    n = std::min(n, phone->gone_after - (int64_t)phone->taken.size());
  }
  if (phone->room != UNLIMITED) {
    n = std::min(n, phone->room);
    phone->room -= n;
  }
  phone->taken.append(buf, (size_t)n);
  return n;
}

void scripted_shutdown_send(void* context, NetSocket) { ((ScriptedPhone*)context)->shut = true; }
void scripted_close(void* context, NetSocket) { ((ScriptedPhone*)context)->closed = true; }
void scripted_set_send_buffer(void* context, NetSocket, int bytes) { ((ScriptedPhone*)context)->send_buffer = bytes; }
int64_t scripted_unacknowledged(void* context, NetSocket, int64_t handed) {
  int64_t told = ((ScriptedPhone*)context)->unacknowledged;
  return told < 0 ? -1 : std::min(told, handed);
}
int64_t scripted_now(void* context) { return ((ScriptedPhone*)context)->now; }

// One connection from `address`, served as the loop serves it: each turn the clock moves on,
// the socket is taken as ready, the tick runs, and the deadline is checked.
struct Served {
  ScriptedPhone phone;
  ConnectionIo io = {&phone,
                     scripted_recv,
                     scripted_send,
                     scripted_shutdown_send,
                     scripted_close,
                     scripted_set_send_buffer,
                     scripted_unacknowledged,
                     scripted_now,
                     nullptr,  // the loop's own calls: no loop here
                     nullptr};
  std::unique_ptr<Connection> c = std::make_unique<Connection>();
  ShareSession* session;

  Served(ShareSession* s, uint32_t address, const std::string& request) : session(s) {
    phone.sent = request;
    connection_clear(c.get());
    connection_open(c.get(), &io, SCRIPTED_SOCKET, address, session, phone.now);
  }
  // A case that stops watching mid-answer lets the connection go as the loop would.
  ~Served() {
    if (c->state != CONNECTION_FREE) connection_release(c.get(), session);
  }
  void turn(int64_t step_ms) {
    phone.now += step_ms;
    if (phone.room != UNLIMITED) phone.room += phone.room_per_turn;
    if (!phone.trickle.empty()) {
      phone.sent += phone.trickle[0];
      phone.trickle.erase(0, 1);
    }
    if (c->state != CONNECTION_FREE) connection_ready(c.get(), session, phone.now);
    connection_tick(c.get(), session, phone.now);
    if (c->state != CONNECTION_FREE && phone.now >= c->deadline) connection_expired(c.get(), session, phone.now);
  }
  // Turns until the connection is free (true) or `turns` have passed.
  bool run(int turns = 10000, int64_t step_ms = 10) {
    for (int i = 0; i < turns && c->state != CONNECTION_FREE; i++) turn(step_ms);
    return c->state == CONNECTION_FREE;
  }
  std::string answer() const { return body_of(phone.taken); }
};

const uint32_t PHONE = 0xC0A80128, OTHER_PHONE = 0xC0A80129;  // 192.168.1.40 and .41
const size_t FILE_SIZE = 100000;

std::string request_for(const std::string& method, const std::string& range) {
  return method + " /dl/0 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (range.empty() ? "" : "Range: bytes=" + range + "\r\n") +
         "\r\n";
}

// How a phone's download ends.
enum Ending {
  READS_AND_CLOSES,       // takes every byte, then closes in order
  TAKES_AND_RESETS,       // its system takes every byte; the phone resets without reading the rest
  RESETS_HALFWAY,         // gone after 40,000 bytes: the next send fails
  GOES_SILENT,            // takes every byte, then neither closes nor resets
  STOPS_TAKING,           // its system takes 20,000 bytes and then nothing, until the send limit
  CLOSES_UNACKNOWLEDGED,  // closes in order, but its system tells that 5,000 bytes never came
  CLOSES_ACKNOWLEDGED,    // closes in order, its system telling that every byte came
};

struct Download {
  uint32_t address;
  std::string range;  // the Range value after "bytes=", or none
  Ending ending;
  const char* method = "GET";
  bool file_changed_before = false;  // the file is written anew first: its ETag changes
};

void script(ScriptedPhone* phone, Ending ending) {
  switch (ending) {
    case READS_AND_CLOSES: phone->end = ScriptedPhone::CLOSES; break;
    case TAKES_AND_RESETS: phone->end = ScriptedPhone::RESETS; break;
    case RESETS_HALFWAY: phone->gone_after = 40000; break;
    case GOES_SILENT: break;
    case STOPS_TAKING: phone->room = 20000; break;
    case CLOSES_UNACKNOWLEDGED:
      phone->end = ScriptedPhone::CLOSES;
      phone->unacknowledged = 5000;
      break;
    case CLOSES_ACKNOWLEDGED:
      phone->end = ScriptedPhone::CLOSES;
      phone->unacknowledged = 0;
      break;
  }
}

std::vector<Download> eight_parts(const std::vector<int>& order, Ending ending = READS_AND_CLOSES) {
  std::vector<Download> parts;
  const size_t PART = FILE_SIZE / 8;
  for (int i : order) {
    std::string range = std::to_string(i * PART) + "-" + (i == 7 ? "" : std::to_string((i + 1) * PART - 1));
    parts.push_back({PHONE, range, ending});
  }
  return parts;
}

std::vector<Download> operator+(std::vector<Download> a, const std::vector<Download>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
}  // namespace

// A download counts as completed once, when what one address has of the file, over its ranges
// and resumes, is all of it and the last of it ended with an orderly close.
TEST(Connection, ADownloadCompletesOnceThePhoneHasAllOfIt) {
  struct Case {
    const char* name;
    std::vector<Download> downloads;
    int completed;
  } cases[] = {
      {"an orderly close after the last byte", {{PHONE, "", READS_AND_CLOSES}}, 1},
      {"a reset after the last byte was taken but not read", {{PHONE, "", TAKES_AND_RESETS}}, 0},
      {"a reset half-way", {{PHONE, "", RESETS_HALFWAY}}, 0},
      {"silent after the last byte until the send limit", {{PHONE, "", GOES_SILENT}}, 0},
      {"no byte taken for the send limit", {{PHONE, "", STOPS_TAKING}}, 0},
      {"the system tells that bytes never came", {{PHONE, "", CLOSES_UNACKNOWLEDGED}}, 0},
      {"the system tells that every byte came", {{PHONE, "", CLOSES_ACKNOWLEDGED}}, 1},
      {"the last 8 bytes alone", {{PHONE, "-8", READS_AND_CLOSES}}, 0},
      {"a part that stops short", {{PHONE, "0-99", READS_AND_CLOSES}}, 0},
      {"a part from the middle to the end", {{PHONE, "50000-", READS_AND_CLOSES}}, 0},
      {"a HEAD", {{PHONE, "", READS_AND_CLOSES, "HEAD"}}, 0},
      {"a resume that ends a download begun earlier",
       {{PHONE, "", RESETS_HALFWAY}, {PHONE, "30000-", READS_AND_CLOSES}},
       1},
      {"a resume after the whole file was taken but not read",
       {{PHONE, "", TAKES_AND_RESETS}, {PHONE, "60000-", READS_AND_CLOSES}},
       1},
      {"a resume from another address", {{PHONE, "", RESETS_HALFWAY}, {OTHER_PHONE, "30000-", READS_AND_CLOSES}}, 0},
      {"a resume past what was handed", {{PHONE, "", RESETS_HALFWAY}, {PHONE, "60000-", READS_AND_CLOSES}}, 0},
      {"a resume that resets too", {{PHONE, "", RESETS_HALFWAY}, {PHONE, "30000-", TAKES_AND_RESETS}}, 0},
      {"a resume after the file changed",
       {{PHONE, "", RESETS_HALFWAY}, {PHONE, "30000-", READS_AND_CLOSES, "GET", true}},
       0},
      {"the suffix after the whole file was taken but not read",
       {{PHONE, "", TAKES_AND_RESETS}, {PHONE, "-8", READS_AND_CLOSES}},
       1},
      {"a HEAD after a reset", {{PHONE, "", TAKES_AND_RESETS}, {PHONE, "", READS_AND_CLOSES, "HEAD"}}, 0},
      {"eight parts of a download manager", eight_parts({3, 0, 7, 1, 6, 2, 5, 4}), 1},
      {"seven of the eight parts", eight_parts({0, 1, 2, 3, 4, 5, 6}), 0},
      {"eight parts, one reset",
       eight_parts({0, 1, 2, 3}) + eight_parts({4}, TAKES_AND_RESETS) + eight_parts({5, 6, 7}), 0},
      {"eight parts, one reset and fetched again",
       eight_parts({0, 1, 2, 3}) + eight_parts({4}, TAKES_AND_RESETS) + eight_parts({5, 6, 7, 4}), 1},
      {"the whole file twice", {{PHONE, "", READS_AND_CLOSES}, {PHONE, "", READS_AND_CLOSES}}, 2},
      {"two phones, the whole file each", {{PHONE, "", READS_AND_CLOSES}, {OTHER_PHONE, "", READS_AND_CLOSES}}, 2},
  };
  for (const Case& k : cases) {
    TestServer server({"video.mp4", pattern_bytes(FILE_SIZE)});
    const FileTransfers& counted = server.session.transfers.files[0];
    for (const Download& d : k.downloads) {
      if (d.file_changed_before) {
        const fs::path path = fs::u8path(server.session.files[0]);
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
      }
      Served served(&server.session, d.address, request_for(d.method, d.range));
      script(&served.phone, d.ending);
      ASSERT_TRUE(served.run(30000)) << k.name << ": the connection never ended";
      EXPECT_TRUE(served.phone.closed) << k.name;
      // The script played what its name says: the whole body went out, or it did not.
      const bool whole_body_out = d.ending != RESETS_HALFWAY && d.ending != STOPS_TAKING;
      EXPECT_EQ(served.phone.shut, whole_body_out) << k.name;
    }
    EXPECT_EQ(counted.completed.load(), k.completed) << k.name;
    EXPECT_EQ(counted.active.load(), 0) << k.name;
    EXPECT_EQ(counted.active_sent.load(), 0) << k.name;
    EXPECT_EQ(counted.active_total.load(), 0) << k.name;
  }
}

// What a phone has of each file is kept for a fixed number of address and file pairs: one that
// comes back after many others have is counted afresh, never wrongly.
TEST(Connection, WhatPhonesHaveIsKeptForAFixedNumberOfThem) {
  TestServer server({"video.mp4", pattern_bytes(FILE_SIZE)});
  auto download = [&](uint32_t address, const std::string& range, Ending ending) {
    Served served(&server.session, address, request_for("GET", range));
    script(&served.phone, ending);
    EXPECT_TRUE(served.run(30000));
  };
  download(PHONE, "", RESETS_HALFWAY);
  for (int i = 0; i < COVERAGE_PAIRS; i++) download(0x0A000001 + (uint32_t)i, "", RESETS_HALFWAY);
  download(PHONE, "30000-", READS_AND_CLOSES);
  EXPECT_EQ(server.session.transfers.files[0].completed.load(), 0) << "a forgotten pair still counted";
  download(PHONE, "", RESETS_HALFWAY);
  download(PHONE, "30000-", READS_AND_CLOSES);
  EXPECT_EQ(server.session.transfers.files[0].completed.load(), 1);
}

// The window's count follows what the phone's system acknowledged where it tells; where it does
// not, the send buffer is kept to an eighth of a second of the pace (never below 32 KiB).
TEST(Connection, TheSendBufferFollowsThePaceWhereTheSystemDoesNotTell) {
  struct Case {
    const char* name;
    int64_t bytes_per_turn;  // what the phone takes each 10 ms
    bool system_tells;
    int send_buffer;  // asked for after half a second
    const char* path;
  } cases[] = {
      {"100 kB/s", 1000, false, 32 * 1024, "/dl/0"},
      {"2 MB/s", 20000, false, 250000, "/dl/0"},
      {"the system tells", 20000, true, 0, "/dl/0"},
      {"the archive where the system tells", 20000, true, 0, "/all"},
      {"the archive at 2 MB/s", 20000, false, 250000, "/all"},
  };
  for (const Case& k : cases) {
    TestServer server({"video.mp4", pattern_bytes(4 << 20)});
    const bool archive = strcmp(k.path, "/all") == 0;
    Served served(&server.session, PHONE, "GET " + std::string(k.path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    served.phone.room = 0;
    served.phone.room_per_turn = k.bytes_per_turn;
    if (k.system_tells) served.phone.unacknowledged = 1000;
    for (int i = 0; i < 50; i++) served.turn(10);
    EXPECT_NEAR(served.phone.send_buffer, k.send_buffer, k.send_buffer / 20) << k.name;
    const int64_t body_taken = (int64_t)served.answer().size();
    const FileTransfers& t = archive ? server.session.transfers.archive : server.session.transfers.files[0];
    const int64_t counted = t.active_sent.load();
    EXPECT_EQ(counted, k.system_tells ? body_taken - 1000 : body_taken) << k.name;
  }
}

// A request's head may come in pieces, but must be whole within the receive limit from the
// accept: one trickled past it is answered as it stands, though its bytes keep coming.
TEST(Connection, AHeadIsWaitedForUntilItsLimitAndNoLonger) {
  const std::string head = "GET /dl/0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  TestServer server({"a.txt", "hello"});
  {
    Served split(&server.session, PHONE, head.substr(0, 9));
    split.turn(10);
    split.turn(500);
    EXPECT_EQ(split.c->state, CONNECTION_READING) << "a piece of a head was answered";
    split.phone.sent += head.substr(9);
    split.phone.end = ScriptedPhone::CLOSES;
    EXPECT_TRUE(split.run());
    EXPECT_EQ(split.answer(), "hello");
  }
  {
    Served trickled(&server.session, PHONE, "");
    trickled.phone.trickle = head;
    const int64_t opened = trickled.phone.now;
    while (trickled.c->state == CONNECTION_READING && trickled.phone.now - opened < 60000) trickled.turn(100);
    EXPECT_EQ(trickled.phone.now - opened, RECEIVE_LIMIT_MS) << "not answered at the receive limit";
    EXPECT_LT(trickled.phone.read, head.size());
    trickled.phone.end = ScriptedPhone::CLOSES;
    EXPECT_TRUE(trickled.run());
  }
}

// An upload must keep the floor rate over each window and must not stop for the idle limit;
// one that does not is cut and leaves nothing. One that keeps the floor is stored whole.
TEST(Connection, AnUploadIsCutBelowTheFloorRateOrWhenItStops) {
  const int64_t LENGTH = 200000, STEP_MS = 50;
  const int IDLE_MS = 3000;  // shorter than the floor's window, so that each limit shows apart
  struct Case {
    const char* name;
    int64_t bytes_per_turn;
    int64_t stops_after;  // bytes, then nothing more
    int64_t cut_at_ms;    // -1: stored; -2: the idle limit after the last byte
  } cases[] = {
      {"a byte every 50 ms", 1, LENGTH, UPLOAD_FLOOR_WINDOW_MS},
      {"just under the floor", UPLOAD_FLOOR_BYTES_PER_S * STEP_MS / 1000 - 5, LENGTH, UPLOAD_FLOOR_WINDOW_MS},
      {"twice the floor", 2 * UPLOAD_FLOOR_BYTES_PER_S * STEP_MS / 1000, LENGTH, -1},
      {"stops after 50,000 bytes", 2 * UPLOAD_FLOOR_BYTES_PER_S * STEP_MS / 1000, 50000, -2},
  };
  for (const Case& k : cases) {
    TestServer server;
    const std::string inbox = server.folder + "/inbox";
    snprintf(server.session.upload_folder, sizeof server.session.upload_folder, "%s", inbox.c_str());
    server.session.receiving.store(1);
    server.session.limits.upload_idle_ms = IDLE_MS;
    const std::string body = pattern_bytes((size_t)LENGTH);
    Served upload(&server.session, PHONE,
                  "PUT " + UPLOAD_PATH +
                      "clip.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(LENGTH) + "\r\n\r\n");
    const int64_t opened = upload.phone.now;
    int64_t given = 0, last_byte_at = opened;
    while (upload.c->state != CONNECTION_FREE && upload.phone.now - opened < 120000) {
      if (upload.c->state == CONNECTION_RECEIVING && given < k.stops_after) {
        const int64_t n = std::min(k.bytes_per_turn, k.stops_after - given);
        upload.phone.sent += body.substr((size_t)given, (size_t)n);
        given += n;
        last_byte_at = upload.phone.now + STEP_MS;
      }
      if (upload.c->state == CONNECTION_SENDING) upload.phone.end = ScriptedPhone::CLOSES;
      upload.turn(STEP_MS);
    }
    ASSERT_EQ(upload.c->state, CONNECTION_FREE) << k.name;
    const TransferStats& t = server.session.transfers;
    EXPECT_EQ(t.uploads_active.load(), 0) << k.name;
    std::error_code ec;
    if (k.cut_at_ms == -1) {
      EXPECT_EQ(upload.phone.taken.rfind("HTTP/1.1 201 Created\r\n", 0), 0u) << k.name;
      EXPECT_EQ(t.uploads_completed.load(), 1) << k.name;
      continue;
    }
    const int64_t cut_at = k.cut_at_ms == -2 ? last_byte_at - opened + IDLE_MS : k.cut_at_ms;
    EXPECT_LE(upload.phone.now - opened, cut_at + STEP_MS) << k.name << ": kept past its limit";
    EXPECT_GE(upload.phone.now - opened, cut_at) << k.name << ": cut before its limit";
    EXPECT_EQ(upload.phone.taken, "") << k.name;
    EXPECT_TRUE(fs::is_empty(fs::u8path(inbox), ec)) << k.name << ": its part file stayed";
  }
}

// A stream waits without end for texts, says now and then that it is alive, and goes when the
// phone goes or stops taking what is sent.
TEST(Connection, AStreamLivesAsLongAsItsPhoneListens) {
  ShareSession session;
  session_clear(&session);
  const std::string request = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  {
    Served stream(&session, PHONE, request);
    EXPECT_FALSE(stream.run(100));
    EXPECT_EQ(stream.c->state, CONNECTION_STREAMING);
    EXPECT_TRUE(connection_may_give_way(stream.c.get(), stream.phone.now, session.limits.stalled_answer_ms));
    const size_t head = stream.phone.taken.size();
    // Quiet for less than the keep-alive: nothing more; past it, one comment line.
    for (int i = 0; i < 12; i++) stream.turn(1000);
    EXPECT_EQ(stream.phone.taken.size(), head);
    for (int i = 0; i < 5; i++) stream.turn(1000);
    EXPECT_EQ(stream.phone.taken.substr(head), ":\n\n");
    // A text goes out at the next turn; the stream waits again.
    message_shelf_put(&session.messages, MESSAGE_TO_PHONE, "hi", 2);
    stream.turn(10);
    EXPECT_NE(stream.phone.taken.find("\ndata: aGk=\n\n"), std::string::npos);
    EXPECT_EQ(stream.c->state, CONNECTION_STREAMING);
    stream.phone.end = ScriptedPhone::CLOSES;
    EXPECT_TRUE(stream.run(3)) << "the phone closed the page";
  }
  {
    // A phone that takes nothing more: its text waits for the send limit, then the stream goes.
    Served stuck(&session, OTHER_PHONE, request);
    stuck.run(10);
    stuck.phone.room = 0;
    message_shelf_put(&session.messages, MESSAGE_TO_PHONE, "unread", 6);
    stuck.turn(10);
    EXPECT_EQ(stuck.c->state, CONNECTION_SENDING);
    EXPECT_FALSE(stuck.run(SEND_LIMIT_MS / 1000 - 1, 1000));
    EXPECT_TRUE(stuck.run(3, 1000));
    EXPECT_TRUE(stuck.phone.closed);
  }
  session_free_files(&session);
}

// The archive is counted as a file is: its share of what went out follows the phone while it is
// sent, and it completes once, when one address has all of it over its ranges and the last part
// ended in order; then every file in it has been taken once more. A file taken alone counts for
// itself, and a file taken out of the share is no member.
TEST(Connection, TheArchiveCountsAsOneDownloadAndEachOfItsFilesAsTaken) {
  struct Case {
    const char* name;
    std::vector<Download> downloads;  // of "/all"
    int completed;
  } cases[] = {
      {"an orderly close after the last byte", {{PHONE, "", READS_AND_CLOSES}}, 1},
      {"a reset after the last byte was taken but not read", {{PHONE, "", TAKES_AND_RESETS}}, 0},
      {"a reset half-way", {{PHONE, "", RESETS_HALFWAY}}, 0},
      {"cut and resumed", {{PHONE, "", RESETS_HALFWAY}, {PHONE, "30000-", READS_AND_CLOSES}}, 1},
      {"a resume from another address", {{PHONE, "", RESETS_HALFWAY}, {OTHER_PHONE, "30000-", READS_AND_CLOSES}}, 0},
      {"a HEAD", {{PHONE, "", READS_AND_CLOSES, "HEAD"}}, 0},
      {"twice", {{PHONE, "", READS_AND_CLOSES}, {PHONE, "", READS_AND_CLOSES}}, 2},
  };
  for (const Case& k : cases) {
    TestServer server({"a.bin", pattern_bytes(FILE_SIZE), "b.bin", pattern_bytes(FILE_SIZE / 2), "c.bin",
                       pattern_bytes(FILE_SIZE / 4)});
    server.session.serving = 1;
    session_remove_path(&server.session, 1);
    const TransferStats& t = server.session.transfers;
    int64_t most_seen = 0;
    for (const Download& d : k.downloads) {
      const std::string request = std::string(d.method) + " /all HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                  (d.range.empty() ? "" : "Range: bytes=" + d.range + "\r\n") + "\r\n";
      Served served(&server.session, d.address, request);
      script(&served.phone, d.ending);
      for (int i = 0; i < 30000 && served.c->state != CONNECTION_FREE; i++) {
        served.turn(10);
        if (t.archive.active.load() == 1) most_seen = std::max(most_seen, t.archive.active_sent.load());
      }
      ASSERT_EQ(served.c->state, CONNECTION_FREE) << k.name << ": the connection never ended";
    }
    if (k.downloads[0].ending == READS_AND_CLOSES && strcmp(k.downloads[0].method, "GET") == 0) {
      EXPECT_GT(most_seen, 30000) << k.name << ": the window saw nothing of the archive while it went";
    }
    EXPECT_EQ(t.archive.completed.load(), k.completed) << k.name;
    EXPECT_EQ(t.files[0].taken.load(), k.completed) << k.name;
    EXPECT_EQ(t.files[1].taken.load(), 0) << k.name << ": a file taken out is no member";
    EXPECT_EQ(t.files[2].taken.load(), k.completed) << k.name;
    EXPECT_EQ(t.files[0].completed.load(), 0) << k.name << ": the archive is one download, not one per file";
    EXPECT_EQ(t.archive.active.load(), 0) << k.name;
    EXPECT_EQ(t.archive.active_sent.load(), 0) << k.name;
    EXPECT_EQ(t.archive.active_total.load(), 0) << k.name;
    const TransferSummary summary = summarize_transfers(&t, server.session.file_count);
    EXPECT_EQ(summary.completed, k.completed) << k.name;
  }
  TestServer server({"a.bin", pattern_bytes(FILE_SIZE), "b.bin", pattern_bytes(FILE_SIZE)});
  Served served(&server.session, PHONE, request_for("GET", ""));
  script(&served.phone, READS_AND_CLOSES);
  ASSERT_TRUE(served.run(30000));
  EXPECT_EQ(server.session.transfers.files[0].taken.load(), 1) << "a file taken alone";
  EXPECT_EQ(server.session.transfers.files[1].taken.load(), 0);
}

// While the archive is the one download, the window says how many files it holds: its members,
// not the list's entries with the one taken out.
TEST(Connection, TheRunningArchiveTellsHowManyFilesItHolds) {
  TestServer server(
      {"a.bin", pattern_bytes(FILE_SIZE), "b.bin", pattern_bytes(FILE_SIZE), "c.bin", pattern_bytes(FILE_SIZE)});
  server.session.serving = 1;
  session_remove_path(&server.session, 0);
  Served served(&server.session, PHONE, "GET /all HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  script(&served.phone, STOPS_TAKING);
  served.turn(10);
  const TransferSummary summary = summarize_transfers(&server.session.transfers, server.session.file_count);
  EXPECT_EQ(summary.active_file, ARCHIVE_TRANSFER);
  EXPECT_EQ(summary.archive_files, 2);
  EXPECT_GT(summary.sent, 10000) << "the archive's percent stood still";
  EXPECT_LT(summary.sent, summary.total);
  EXPECT_GT(summary.total, (int64_t)(2 * FILE_SIZE));
  ASSERT_TRUE(served.run(30000));
}
