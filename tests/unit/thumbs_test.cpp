// The thumbnails' cache and its thread, driven by a maker of the test's own: what the server
// thread sees while a thumbnail is being made, once it is, and when none can be.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "server/answers.h"
#include "server/request.h"
#include "server/request_head.h"
#include "server/thumbs.h"

namespace {
// Makes the path's own text as the "JPEG"; "bad" in a name fails, "big" makes 900 kB, "slow"
// takes 300 ms, and "held" waits until the test lets it go (10 s at most, which it notes).
std::atomic<int> made{0};
std::atomic<bool> held_let_go{false};
std::atomic<bool> held_ran_out{false};
int opened_state = 1;

const std::atomic<int>* given_stop = nullptr;
int given_picture_ms = 0;
void* fake_open(int picture_ms, const std::atomic<int>* stop) {
  given_picture_ms = picture_ms;
  given_stop = stop;
  return &opened_state;
}
void* failed_open(int, const std::atomic<int>*) { return nullptr; }
bool fake_reads(void*, const char* extension) { return strcmp(extension, "webp") == 0; }
int fake_make(void*, const char* path, unsigned char** jpeg, size_t* length) {
  made++;
  if (strstr(path, "slow")) sleep_ms(300);
  if (strstr(path, "held")) {
    for (int i = 0; i < 1000 && !held_let_go.load(); i++) sleep_ms(10);
    if (!held_let_go.load()) held_ran_out.store(true);
  }
  // A decoder that never returns, as a worker stuck on a hostile picture: only the stop flag ends
  // the wait (within 10 s, should it never come).
  for (int i = 0; strstr(path, "stuck") && i < 10000 && given_stop->load() == 0; i++) sleep_ms(1);
  if (strstr(path, "bad")) return -1;
  const std::string bytes = strstr(path, "big") ? std::string(900000, 'j') : std::string(path);
  *jpeg = (unsigned char*)malloc(bytes.size());
  memcpy(*jpeg, bytes.data(), bytes.size());
  *length = bytes.size();
  return 0;
}
void fake_close(void*) {}

const ThumbMaker FAKE = {fake_open, fake_reads, fake_make, fake_close};

struct Session {
  ShareSession session;
  explicit Session(const std::vector<std::string>& paths) {
    session_clear(&session);
    session_alloc_files(&session);
    for (const std::string& p : paths) session_add_path(&session, p.c_str());
  }
  ~Session() { session_free_files(&session); }
};

struct Look {
  ThumbState state;
  std::string answer;
  size_t head_length;
};

Look look(ThumbCache* cache, int index) {
  const char* answer = nullptr;
  size_t length = 0, head = 0;
  ThumbState state = thumbs_lookup(cache, index, &answer, &length, &head);
  return {state, state == THUMB_READY ? std::string(answer, length) : "", head};
}

// Looks until the thumbnail is no longer pending, within a few seconds.
Look settled(ThumbCache* cache, int index) {
  Look seen = look(cache, index);
  for (int i = 0; i < 400 && seen.state == THUMB_PENDING; i++) {
    sleep_ms(10);
    seen = look(cache, index);
  }
  return seen;
}

// The maker opens on its own thread: until then nothing is offered.
void wait_until_open(ThumbCache* cache) {
  for (int i = 0; i < 400 && !thumbs_offered(cache, "x.jpg"); i++) sleep_ms(5);
}
}  // namespace

TEST(Thumbs, APictureIsPendingThenReadyAsAWholeAnswer) {
  Session s({"C:\\f\\a.jpg", "C:\\f\\b.PNG", "C:\\f\\notes.pdf", "C:\\f\\c.heic", "C:\\f\\d.webp", "C:\\f\\bad.gif"});
  ThumbCache* cache = thumbs_start(&s.session, &FAKE);
  ASSERT_NE(cache, nullptr);
  wait_until_open(cache);
  // Offered: what the maker decodes, by the name's extension.
  const bool offered[] = {true, true, false, false, true, true};
  for (int i = 0; i < 6; i++) EXPECT_EQ(thumbs_offered(cache, s.session.files[i]), offered[i]) << i;

  EXPECT_EQ(look(cache, 0).state, THUMB_PENDING) << "the first look only asks";
  const Look ready = settled(cache, 0);
  ASSERT_EQ(ready.state, THUMB_READY);
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 10\r\nCache-Control: no-store\r\n"
      "Connection: close\r\n\r\n";
  EXPECT_EQ(ready.answer, head + "C:\\f\\a.jpg");
  EXPECT_EQ(ready.head_length, head.size());
  EXPECT_EQ(settled(cache, 4).state, THUMB_READY);
  // None for a file it cannot read, one that is no picture it decodes, or no list entry.
  EXPECT_EQ(settled(cache, 5).state, THUMB_NONE);
  for (int index : {2, 3, 6, -1, MAX_FILES}) EXPECT_EQ(look(cache, index).state, THUMB_NONE) << index;
  // Each picture is made once, however often it is asked for.
  const int before = made.load();
  for (int i = 0; i < 5; i++) EXPECT_EQ(look(cache, 0).state, THUMB_READY);
  EXPECT_EQ(settled(cache, 5).state, THUMB_NONE);
  EXPECT_EQ(made.load(), before);
  thumbs_stop(cache);
}

TEST(Thumbs, TheCacheKeepsNoMoreThanItsLimit) {
  Session s({"big1.jpg", "big2.jpg", "big3.jpg", "small.jpg"});
  ThumbCache* cache = thumbs_start(&s.session, &FAKE);
  ASSERT_NE(cache, nullptr);
  wait_until_open(cache);
  static_assert(THUMB_CACHE_LIMIT < 3 * 900000, "the third big one does not fit");
  EXPECT_EQ(settled(cache, 0).state, THUMB_READY);
  EXPECT_EQ(settled(cache, 1).state, THUMB_READY);
  EXPECT_EQ(settled(cache, 2).state, THUMB_NONE);
  EXPECT_EQ(settled(cache, 3).state, THUMB_READY) << "a small one still fits";
  thumbs_stop(cache);
}

// Stopping waits for the picture being read and then for nothing else: the rest are never made.
TEST(Thumbs, StopEndsTheThreadAfterThePictureItReads) {
  Session s({"slow1.jpg", "slow2.jpg", "slow3.jpg"});
  ThumbCache* cache = thumbs_start(&s.session, &FAKE);
  ASSERT_NE(cache, nullptr);
  wait_until_open(cache);
  const int before = made.load();
  for (int i = 0; i < 3; i++) EXPECT_EQ(look(cache, i).state, THUMB_PENDING);
  sleep_ms(50);
  const int64_t start = monotonic_ms();
  thumbs_stop(cache);
  // Only catches a hang: ten times the one picture's 300 ms. That no other was made is the proof.
  EXPECT_LT(monotonic_ms() - start, 3000);
  EXPECT_EQ(made.load() - before, 1);
}

// A maker waiting on a picture that never comes gives it up once the session stops: stopping does
// not wait out the picture's time limit.
TEST(Thumbs, StopEndsTheWaitForAPictureThatNeverComes) {
  Session s({"stuck.tif"});
  s.session.limits.thumb_picture_ms = 1234;
  ThumbCache* cache = thumbs_start(&s.session, &FAKE);
  ASSERT_NE(cache, nullptr);
  wait_until_open(cache);
  EXPECT_EQ(given_picture_ms, 1234) << "the session's limit reaches the maker";
  EXPECT_EQ(look(cache, 0).state, THUMB_PENDING);
  sleep_ms(50);
  const int64_t start = monotonic_ms();
  thumbs_stop(cache);
  EXPECT_LT(monotonic_ms() - start, 2000);
}

TEST(Thumbs, WithoutAMakerNothingIsOffered) {
  Session s({"a.jpg"});
  EXPECT_EQ(thumbs_start(&s.session, nullptr), nullptr);
  EXPECT_FALSE(thumbs_offered(nullptr, "a.jpg"));
  EXPECT_EQ(look(nullptr, 0).state, THUMB_NONE);
  // A maker that cannot open (no imaging component) offers nothing and answers none.
  const ThumbMaker broken = {failed_open, fake_reads, fake_make, fake_close};
  ThumbCache* cache = thumbs_start(&s.session, &broken);
  ASSERT_NE(cache, nullptr);
  sleep_ms(50);
  EXPECT_FALSE(thumbs_offered(cache, "a.jpg"));
  EXPECT_EQ(look(cache, 0).state, THUMB_NONE);
  thumbs_stop(cache);
#ifndef _WIN32
  EXPECT_EQ(platform_thumb_maker(), nullptr) << "the portable build makes none";
#else
  EXPECT_NE(platform_thumb_maker(), nullptr);
#endif
}

// "/thumb/N" as the server answers it: 503 at once while the picture is made, then the JPEG
// (its header alone for HEAD), 404 for a file with none. The picture is held in the making until
// both answers are given: had an answer waited for it, the maker would have run out of its wait.
TEST(Thumbs, TheRouteAnswersFromTheCacheWithoutWaiting) {
  held_let_go.store(false);
  held_ran_out.store(false);
  Session s({"a.jpg", "held.png", "notes.txt"});
  s.session.thumbs = thumbs_start(&s.session, &FAKE);
  ASSERT_NE(s.session.thumbs, nullptr);
  wait_until_open(s.session.thumbs);
  auto answer = [&](const char* request) {
    Answer a;
    RequestHead head;
    parse_request_head(request, strlen(request), &head);
    answer_request(&s.session, &head, 0x7f000001, &a);
    std::string out = a.kind == ANSWER_BYTES ? std::string(a.bytes, a.length) : "<no answer>";
    answer_release(&a, &s.session);
    return out;
  };
  const std::string pending = THUMB_PENDING_ANSWER;
  EXPECT_EQ(answer("GET /thumb/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), pending);
  EXPECT_EQ(answer("GET /thumb/1?2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), pending);
  held_let_go.store(true);
  EXPECT_FALSE(held_ran_out.load()) << "the server thread waited for the picture";
  EXPECT_EQ(answer("GET /thumb/2 HTTP/1.1\r\n\r\n"), std::string(NOT_FOUND_ANSWER));
  EXPECT_EQ(answer("GET /thumb/9 HTTP/1.1\r\n\r\n"), std::string(NOT_FOUND_ANSWER));
  ASSERT_EQ(settled(s.session.thumbs, 0).state, THUMB_READY);
  const std::string whole = answer("GET /thumb/0 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(whole.rfind("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 5\r\n", 0), 0u);
  EXPECT_EQ(whole.substr(whole.size() - 5), "a.jpg");
  EXPECT_EQ(answer("HEAD /thumb/0 HTTP/1.1\r\n\r\n"), whole.substr(0, whole.size() - 5));
  EXPECT_EQ(answer("GET /thumb/0 HTTP/1.1\r\nHost: evil.example\r\n\r\n"), std::string(MISDIRECTED_ANSWER));
  // A private share's thumbnails are under the key alone.
  snprintf(s.session.receive_key, sizeof s.session.receive_key, "k2k3k4k5k6");
  s.session.private_share.store(1);
  EXPECT_EQ(answer("GET /r/k2k3k4k5k6/thumb/0 HTTP/1.1\r\n\r\n"), whole);
  EXPECT_EQ(answer("GET /thumb/0 HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u);
  thumbs_stop(s.session.thumbs);
  s.session.thumbs = nullptr;
}
