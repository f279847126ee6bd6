// The thumbnails' cache and its thread, driven by a maker of the test's own: what the server
// thread sees while a thumbnail is being made, once it is, and when none can be; the edges a
// request may ask for, and the memory budget.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "platform/thumbnail.h"
#include "server/answers.h"
#include "server/request.h"
#include "server/request_head.h"
#include "server/thumbs.h"

namespace {
// Makes the path's own text as the "JPEG" (and "@" and the edge, past the smallest); "bad" in a
// name fails, "big" makes 1.5 MB, "huge" more than the whole budget, "full" a JPEG as large as a
// thumbnail may be, "slow" takes 300 ms, and "held" waits until the test lets it go (10 s at most,
// which it notes).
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
int fake_make(void*, const char* path, int edge, unsigned char** jpeg, size_t* length) {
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
  std::string bytes = path;
  if (edge != THUMB_EDGES[0]) bytes += "@" + std::to_string(edge);
  if (strstr(path, "big")) bytes.resize(1500000, 'j');
  if (strstr(path, "huge")) bytes.resize(THUMB_CACHE_LIMIT, 'j');
  if (strstr(path, "full")) bytes.resize(THUMBNAIL_JPEG_LIMIT, 'j');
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

Look look(ThumbCache* cache, int index, int edge = THUMB_EDGES[0]) {
  char* answer = nullptr;
  size_t length = 0, head = 0;
  ThumbState state = thumbs_lookup(cache, index, edge, &answer, &length, &head);
  Look seen = {state, state == THUMB_READY ? std::string(answer, length) : "", head};
  EXPECT_EQ(answer == nullptr, state != THUMB_READY);
  free(answer);
  return seen;
}

// Looks until the thumbnail is no longer pending, within a few seconds.
Look settled(ThumbCache* cache, int index, int edge = THUMB_EDGES[0]) {
  Look seen = look(cache, index, edge);
  for (int i = 0; i < 400 && seen.state == THUMB_PENDING; i++) {
    sleep_ms(10);
    seen = look(cache, index, edge);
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

// Past the budget, the thumbnail looked at least recently goes to make room, and comes back
// (made again) when it is asked for; one larger than the whole budget is never kept.
TEST(Thumbs, TheCacheKeepsNoMoreThanItsBudget) {
  Session s({"big1.jpg", "big2.jpg", "big3.jpg", "huge.jpg"});
  ThumbCache* cache = thumbs_start(&s.session, &FAKE);
  ASSERT_NE(cache, nullptr);
  wait_until_open(cache);
  static_assert(THUMB_CACHE_LIMIT < 3 * 1500000, "the third big one does not fit beside the other two");
  EXPECT_EQ(settled(cache, 0).state, THUMB_READY);
  EXPECT_EQ(settled(cache, 1).state, THUMB_READY);
  EXPECT_EQ(look(cache, 0).state, THUMB_READY);  // big1 is now the more recently looked at
  EXPECT_EQ(settled(cache, 2).state, THUMB_READY);
  EXPECT_LE(thumbs_kept_bytes(cache), THUMB_CACHE_LIMIT);
  EXPECT_EQ(look(cache, 0).state, THUMB_READY) << "the one looked at last stays";
  const int before = made.load();
  EXPECT_EQ(look(cache, 1).state, THUMB_PENDING) << "the one looked at least recently went";
  EXPECT_EQ(settled(cache, 1).state, THUMB_READY);
  EXPECT_EQ(made.load(), before + 1) << "made again";
  EXPECT_EQ(settled(cache, 3).state, THUMB_NONE) << "larger than the budget";
  EXPECT_LE(thumbs_kept_bytes(cache), THUMB_CACHE_LIMIT);
  thumbs_stop(cache);
}

// A full list of photos on a screen of three pixels to each: every thumbnail at the largest edge
// is kept, each made once, even at the largest JPEG a thumbnail may be. Asked for at the smallest
// edge too, the budget still holds, and the thumbnails looked at least recently make the room.
TEST(Thumbs, TheBudgetHoldsAFullListAtTheLargestEdge) {
  std::vector<std::string> paths;
  for (int i = 0; i < MAX_FILES; i++) paths.push_back("full" + std::to_string(i) + ".jpg");
  Session s(paths);
  ThumbCache* cache = thumbs_start(&s.session, &FAKE);
  ASSERT_NE(cache, nullptr);
  wait_until_open(cache);
  const int largest = THUMB_EDGES[THUMB_EDGE_COUNT - 1];
  const int before = made.load();
  for (int i = 0; i < MAX_FILES; i++) EXPECT_EQ(look(cache, i, largest).state, THUMB_PENDING) << i;
  for (int i = 0; i < MAX_FILES; i++) {
    const Look seen = settled(cache, i, largest);
    ASSERT_EQ(seen.state, THUMB_READY) << i;
    EXPECT_EQ(seen.answer.size() - seen.head_length, THUMBNAIL_JPEG_LIMIT) << i;
  }
  for (int i = 0; i < MAX_FILES; i++) EXPECT_EQ(look(cache, i, largest).state, THUMB_READY) << i;
  EXPECT_EQ(made.load() - before, MAX_FILES) << "each made once";
  const size_t kept = thumbs_kept_bytes(cache);
  printf("%d thumbnails at %d px of %zu bytes each keep %zu bytes of a budget of %zu\n", MAX_FILES, largest,
         THUMBNAIL_JPEG_LIMIT, kept, THUMB_CACHE_LIMIT);
  EXPECT_GE(kept, MAX_FILES * THUMBNAIL_JPEG_LIMIT);
  EXPECT_LE(kept, THUMB_CACHE_LIMIT);

  for (int i = 0; i < MAX_FILES; i++) EXPECT_EQ(settled(cache, i).state, THUMB_READY) << i;
  EXPECT_LE(thumbs_kept_bytes(cache), THUMB_CACHE_LIMIT);
  int gone = 0;
  for (int i = 0; i < MAX_FILES; i++) gone += look(cache, i, largest).state == THUMB_PENDING;
  EXPECT_GT(gone, 0) << "the smaller ones took room";
  thumbs_stop(cache);
}

// The edge a request asks for, taken to the next allowed one up: a stranger cannot make the
// server keep more than the few.
TEST(Thumbs, TheEdgeAskedIsOneOfTheFewAllowed) {
  EXPECT_EQ(THUMB_EDGES[0], 96);
  EXPECT_EQ(THUMB_EDGES[THUMB_EDGE_COUNT - 1], 288);
  const struct {
    const char* target;
    int edge;
  } cases[] = {
      {"/thumb/3", 96},
      {"/thumb/3?w=96", 96},
      {"/thumb/3?w=192", 192},
      {"/thumb/3?w=288", 288},
      {"/thumb/3?s=k7m2p9qx&w=288", 288},
      {"/thumb/3?w=288&s=k7m2p9qx", 288},
      {"/thumb/3?w=288&4", 288},
      {"/thumb/3?w=1", 96},
      {"/thumb/3?w=97", 192},
      {"/thumb/3?w=250", 288},
      {"/thumb/3?w=289", 288},
      {"/thumb/3?w=99999999999999999999", 288},
      {"/thumb/3?w=0", 96},
      {"/thumb/3?w=-288", 96},
      {"/thumb/3?w=", 96},
      {"/thumb/3?w=abc", 96},
      {"/thumb/3?width=288", 96},
      {"/thumb/3?aw=288", 96},
      {"/thumb/3#w=288", 96},
      {"/thumb/3?x=1#&w=288", 96},
      {"/thumb/3w=288", 96},
      {"", 96},
  };
  for (const auto& c : cases) EXPECT_EQ(thumb_edge_asked(c.target, strlen(c.target)), c.edge) << c.target;
  // Only an allowed edge is looked up.
  Session s({"a.jpg"});
  ThumbCache* cache = thumbs_start(&s.session, &FAKE);
  ASSERT_NE(cache, nullptr);
  wait_until_open(cache);
  for (int edge : {0, 95, 97, 300}) EXPECT_EQ(look(cache, 0, edge).state, THUMB_NONE) << edge;
  EXPECT_EQ(settled(cache, 0, 192).answer.substr(settled(cache, 0, 192).head_length), "a.jpg@192");
  thumbs_stop(cache);
}

// The list changes while serving: an entry added later gets its thumbnail, one taken out none.
TEST(Thumbs, TheCacheFollowsTheList) {
  Session s({"a.jpg", "b.jpg"});
  s.session.serving = 1;
  ThumbCache* cache = thumbs_start(&s.session, &FAKE);
  ASSERT_NE(cache, nullptr);
  wait_until_open(cache);
  EXPECT_EQ(look(cache, 2).state, THUMB_NONE);
  ASSERT_EQ(session_add_path(&s.session, "c.png"), 0);
  EXPECT_EQ(settled(cache, 2).answer.substr(settled(cache, 2).head_length), "c.png");
  EXPECT_EQ(settled(cache, 0).state, THUMB_READY);
  session_remove_path(&s.session, 0);
  EXPECT_EQ(look(cache, 0).state, THUMB_NONE);
  EXPECT_EQ(settled(cache, 1).state, THUMB_READY) << "the others keep their index";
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
// (its header alone for HEAD) at the edge asked for, 404 for a file with none. The picture is held in the making until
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
    std::string out = a.kind == ANSWER_BYTES || a.kind == ANSWER_PAGE ? std::string(a.bytes, a.length) : "<no answer>";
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
  // The edge of the query's "w", each made when first asked for.
  EXPECT_EQ(answer("GET /thumb/0?w=288 HTTP/1.1\r\n\r\n"), pending);
  ASSERT_EQ(settled(s.session.thumbs, 0, 288).state, THUMB_READY);
  snprintf(s.session.page_stamp, sizeof s.session.page_stamp, "k7m2p9qx");
  const std::string sharp = answer("GET /thumb/0?w=288&s=k7m2p9qx HTTP/1.1\r\n\r\n");
  EXPECT_EQ(sharp.substr(sharp.size() - 9), "a.jpg@288");
  EXPECT_EQ(answer("GET /thumb/0?w=2000 HTTP/1.1\r\n\r\n"), sharp) << "taken to the largest";
  // A private share's thumbnails are under the key alone.
  snprintf(s.session.receive_key, sizeof s.session.receive_key, "k2k3k4k5k6");
  s.session.private_share.store(1);
  EXPECT_EQ(answer("GET /r/k2k3k4k5k6/thumb/0 HTTP/1.1\r\n\r\n"), whole);
  EXPECT_EQ(answer("GET /thumb/0 HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u);
  thumbs_stop(s.session.thumbs);
  s.session.thumbs = nullptr;
}
