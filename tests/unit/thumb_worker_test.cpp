// The thumbnail worker's protocol and the server's care of it, with workers of the test's own: a
// worker that answers, one that crashes, one that overruns the time limit, one that answers out
// of form; and the worker's side fed requests of every form.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/thumbnail.h"
#include "server/thumb_worker.h"

namespace {
const int PICTURE_MS = 4000;

std::string frame(const std::string& bytes) {
  std::string head(THUMB_FRAME_HEAD, '\0');
  for (size_t i = 0; i < THUMB_FRAME_HEAD; i++) head[i] = (char)(bytes.size() >> (8 * i));
  return head + bytes;
}

// A request for the picture at `path`, `edge` pixels on its longer side.
std::string request(const std::string& path, int edge = 96) {
  return frame(std::string{(char)(edge & 0xff), (char)(edge >> 8)} + path);
}

// A pipe over two strings: reads take from `in` (what is not there fails, as a time-out or an
// ended peer would), writes append to `out`.
struct StringPipe {
  std::string in;
  size_t at = 0;
  std::string out;
  std::vector<int> read_timeouts;
  int writes_left = -1;  // once none are left, writes fail: the other side is gone
};
int string_read(void* state, void* buf, size_t n, int timeout_ms) {
  StringPipe* p = (StringPipe*)state;
  p->read_timeouts.push_back(timeout_ms);
  if (p->in.size() - p->at < n) return -1;
  memcpy(buf, p->in.data() + p->at, n);
  p->at += n;
  return 0;
}
int string_write(void* state, const void* buf, size_t n) {
  StringPipe* p = (StringPipe*)state;
  if (p->writes_left == 0) return -1;
  if (p->writes_left > 0) p->writes_left--;
  p->out.append((const char*)buf, n);
  return 0;
}

// The decoder as the worker runs it: "none" in a name makes none, "big" a JPEG past the limit;
// any other picture gives "jpeg of " and its path (and " at " and the edge, past 96 pixels).
int fake_make(void*, const char* path, int edge, unsigned char** jpeg, size_t* length) {
  if (strstr(path, "none")) return -1;
  std::string bytes = strstr(path, "big") ? std::string(THUMBNAIL_JPEG_LIMIT + 1, 'j') : "jpeg of " + std::string(path);
  if (edge != 96) bytes += " at " + std::to_string(edge);
  *jpeg = (unsigned char*)malloc(bytes.size());
  memcpy(*jpeg, bytes.data(), bytes.size());
  *length = bytes.size();
  return 0;
}
const ThumbMaker FAKE_MAKER = {nullptr, nullptr, fake_make, nullptr};

const std::string HELLO((const char*)THUMB_WORKER_HELLO, THUMB_FRAME_HEAD);

// What the worker answers to `requests` after its hello, read as the real worker reads them.
std::string serve(const std::string& requests) {
  StringPipe p;
  p.in = requests;
  const ThumbPipe pipe = {&p, string_read, string_write};
  thumb_worker_serve(&pipe, &FAKE_MAKER, nullptr);
  EXPECT_EQ(p.out.substr(0, HELLO.size()), HELLO) << "the worker's first words";
  return p.out.substr(HELLO.size());
}

// Workers the test starts: each serves its requests with the real worker loop, except for a
// picture named "crash" (it ends: nothing more comes), "hang" (nothing comes before the time
// limit), "lies" (its answer claims more than a thumbnail may hold) and "cut" (it ends halfway
// through its answer).
struct Fleet {
  int started = 0;
  int stopped = 0;
  bool refuse = false;  // the system starts no process
  bool mute = false;    // the worker never says its hello
  std::vector<int> timeouts;
  std::vector<std::string> requests;  // each whole request as the workers got it
};
struct FakeWorker {
  Fleet* fleet;
  StringPipe pipe;
};
int worker_write(void* state, const void* buf, size_t n) {
  FakeWorker* w = (FakeWorker*)state;
  w->pipe.in.append((const char*)buf, n);
  const std::string& in = w->pipe.in;
  if (in.size() < THUMB_FRAME_HEAD) return 0;
  size_t length = 0;
  for (size_t i = 0; i < THUMB_FRAME_HEAD; i++) length |= (size_t)(unsigned char)in[i] << (8 * i);
  if (in.size() < THUMB_FRAME_HEAD + length) return 0;
  const std::string path = in.substr(THUMB_FRAME_HEAD + THUMB_EDGE_BYTES, length - THUMB_EDGE_BYTES);
  w->fleet->requests.push_back(in);
  if (path.find("lies") != std::string::npos) {
    w->pipe.out += frame(std::string(THUMBNAIL_JPEG_LIMIT + 1, 'x')).substr(0, THUMB_FRAME_HEAD + 10);
  } else if (path.find("cut") != std::string::npos) {
    w->pipe.out += serve(in).substr(0, THUMB_FRAME_HEAD + 3);
  } else if (path.find("crash") == std::string::npos && path.find("hang") == std::string::npos) {
    w->pipe.out += serve(in);
  }
  w->pipe.in.clear();
  w->pipe.at = 0;
  return 0;
}
int worker_read(void* state, void* buf, size_t n, int timeout_ms) {
  FakeWorker* w = (FakeWorker*)state;
  w->fleet->timeouts.push_back(timeout_ms);
  StringPipe reply = {w->pipe.out, 0, "", {}, false};
  if (string_read(&reply, buf, n, timeout_ms) != 0) return -1;
  w->pipe.out.erase(0, n);
  return 0;
}
void* start_worker(void* context, ThumbPipe* pipe) {
  Fleet* fleet = (Fleet*)context;
  if (fleet->refuse) return nullptr;
  fleet->started++;
  FakeWorker* w = new FakeWorker{fleet, {}};
  if (!fleet->mute) w->pipe.out = HELLO;
  *pipe = {w, worker_read, worker_write};
  return w;
}
void stop_worker(void* worker) {
  FakeWorker* w = (FakeWorker*)worker;
  w->fleet->stopped++;
  delete w;
}

// The client's answer for a path: the JPEG's text, or "-" for none.
std::string make(ThumbWorkerClient* client, const char* path, int edge = 96) {
  unsigned char* jpeg = nullptr;
  size_t length = 0;
  if (thumb_client_make(client, path, edge, &jpeg, &length) != 0) {
    EXPECT_EQ(jpeg, nullptr);
    EXPECT_EQ(length, 0u);
    return "-";
  }
  const std::string text((const char*)jpeg, length);
  free(jpeg);
  return text;
}
}  // namespace

TEST(ThumbWorker, TheWorkerAnswersEachFramedRequestAndStopsAtOneOutOfForm) {
  struct Case {
    const char* name;
    std::string requests;
    std::string answers;
  } cases[] = {
      {"two pictures, one answer each, in order", request("a.jpg") + request("b.png"),
       frame("jpeg of a.jpg") + frame("jpeg of b.png")},
      {"the edge asked for reaches the decoder", request("a.jpg", 288) + request("b.png", 1),
       frame("jpeg of a.jpg at 288") + frame("jpeg of b.png at 1")},
      {"a picture that gives none is answered empty, and the next still comes", request("none.jpg") + request("c.jpg"),
       frame("") + frame("jpeg of c.jpg")},
      {"a JPEG past the limit is never sent", request("big.jpg"), frame("")},
      {"an empty path ends the worker", request("") + request("a.jpg"), ""},
      {"an edge of none ends it", request("a.jpg", 0) + request("a.jpg"), ""},
      {"an edge past the largest ends it", request("a.jpg", THUMBNAIL_EDGE_MOST + 1) + request("a.jpg"), ""},
      {"a path past the limit ends it before it is read",
       request(std::string(THUMB_WORKER_PATH_LIMIT + 1, 'p')) + request("a.jpg"), ""},
      {"a path at the limit is taken", request(std::string(THUMB_WORKER_PATH_LIMIT, 'p')),
       frame("jpeg of " + std::string(THUMB_WORKER_PATH_LIMIT, 'p'))},
      {"a request cut short ends it unanswered", request("a.jpg").substr(0, 8), ""},
      {"a request without its edge too", frame("\x60"), ""},
      {"a head cut short too", std::string("\x05\x00", 2), ""},
      {"nothing at all", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(serve(c.requests), c.answers) << c.name;
}

TEST(ThumbWorker, TheWorkerStopsWhenItsAnswerCannotBeWritten) {
  StringPipe p;
  p.in = request("a.jpg") + request("b.jpg");
  p.writes_left = 1;  // its hello, and then nothing
  const ThumbPipe pipe = {&p, string_read, string_write};
  thumb_worker_serve(&pipe, &FAKE_MAKER, nullptr);
  EXPECT_EQ(p.at, request("a.jpg").size()) << "it read on after the server was gone";
}

TEST(ThumbWorker, AWorkerThatFailsIsStoppedAndTheNextPictureStartsAnother) {
  Fleet fleet;
  const ThumbWorkerLauncher launcher = {start_worker, stop_worker, &fleet};
  ThumbWorkerClient client;
  thumb_client_init(&client, &launcher, PICTURE_MS, 10);
  EXPECT_EQ(fleet.started, 0) << "no worker before the first picture";
  struct Step {
    std::string path;
    std::string answer;
    int started, stopped;  // the fleet's counts after it
    int edge = 96;
  } steps[] = {
      {"a.jpg", "jpeg of a.jpg", 1, 0},
      {"none.jpg", "-", 1, 0},  // a picture without a thumbnail is no failure of the worker
      {"b.jpg", "jpeg of b.jpg", 1, 0},
      {"loop.tif.crash", "-", 1, 1},
      {"c.jpg", "jpeg of c.jpg", 2, 1},
      {"hang.tif", "-", 2, 2},
      {"lies.jpg", "-", 3, 3},
      {"cut.jpg", "-", 4, 4},
      {"d.jpg", "jpeg of d.jpg", 5, 4},
      {"", "-", 5, 4},  // nothing to ask: the worker is not bothered
      {std::string(THUMB_WORKER_PATH_LIMIT + 1, 'p'), "-", 5, 4},
      {"e.jpg", "jpeg of e.jpg at 288", 5, 4, 288},
      {"f.jpg", "-", 5, 4, 0},  // no edge a thumbnail may have
      {"g.jpg", "-", 5, 4, THUMBNAIL_EDGE_MOST + 1},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(make(&client, s.path.c_str(), s.edge), s.answer) << s.path;
    EXPECT_EQ(fleet.started, s.started) << s.path;
    EXPECT_EQ(fleet.stopped, s.stopped) << s.path;
  }
  // Every wait for the worker was bounded by the picture's limit.
  ASSERT_FALSE(fleet.timeouts.empty());
  for (int t : fleet.timeouts) EXPECT_EQ(t, PICTURE_MS);
  thumb_client_close(&client);
  EXPECT_EQ(fleet.stopped, 5) << "closing stops the running worker";
  thumb_client_close(&client);
  EXPECT_EQ(fleet.stopped, 5);
}

TEST(ThumbWorker, AfterItsLastStartASessionMakesNoMoreThumbnails) {
  Fleet fleet;
  const ThumbWorkerLauncher launcher = {start_worker, stop_worker, &fleet};
  ThumbWorkerClient client;
  thumb_client_init(&client, &launcher, PICTURE_MS, THUMB_WORKER_STARTS);
  for (int i = 0; i < THUMB_WORKER_STARTS; i++) {
    EXPECT_EQ(make(&client, "ok.jpg"), "jpeg of ok.jpg");
    EXPECT_EQ(make(&client, "hostile.tif.crash"), "-");
  }
  EXPECT_EQ(fleet.started, THUMB_WORKER_STARTS);
  EXPECT_EQ(make(&client, "ok.jpg"), "-") << "no worker is left to ask";
  EXPECT_EQ(fleet.started, THUMB_WORKER_STARTS);
  thumb_client_close(&client);
  EXPECT_EQ(fleet.stopped, fleet.started);

  // A worker that never says its hello is stopped, and counts as one of them too.
  Fleet mute;
  mute.mute = true;
  const ThumbWorkerLauncher muted = {start_worker, stop_worker, &mute};
  thumb_client_init(&client, &muted, PICTURE_MS, 2);
  EXPECT_EQ(make(&client, "a.jpg"), "-");
  EXPECT_EQ(mute.started, 1);
  EXPECT_EQ(mute.stopped, 1);
  EXPECT_TRUE(mute.requests.empty()) << "a picture was sent to a worker that never said it was ready";
  mute.mute = false;
  EXPECT_EQ(make(&client, "a.jpg"), "jpeg of a.jpg");
  EXPECT_EQ(make(&client, "a.jpg"), "jpeg of a.jpg");
  EXPECT_EQ(mute.started, 2);
  EXPECT_EQ(mute.timeouts.front(), PICTURE_MS) << "the hello's wait is bounded";
  thumb_client_close(&client);

  // A worker the system would not start counts as one of them.
  Fleet refused;
  refused.refuse = true;
  const ThumbWorkerLauncher refusing = {start_worker, stop_worker, &refused};
  thumb_client_init(&client, &refusing, PICTURE_MS, 2);
  EXPECT_EQ(make(&client, "a.jpg"), "-");
  EXPECT_EQ(make(&client, "a.jpg"), "-");
  refused.refuse = false;
  EXPECT_EQ(make(&client, "a.jpg"), "-");
  EXPECT_EQ(refused.started, 0);
  thumb_client_close(&client);
}

TEST(ThumbWorker, TheClientWritesOneFramedRequestAPicture) {
  Fleet fleet;
  const ThumbWorkerLauncher launcher = {start_worker, stop_worker, &fleet};
  ThumbWorkerClient client;
  thumb_client_init(&client, &launcher, PICTURE_MS, 1);
  const std::string path = "C:\\f\\caf\xC3\xA9.jpg", long_path(300, 'x');
  EXPECT_EQ(make(&client, path.c_str()), "jpeg of " + path);
  EXPECT_EQ(make(&client, long_path.c_str(), 288), "jpeg of " + long_path + " at 288");
  // Its length first, little-endian, then the edge, little-endian, and the path's bytes without a NUL.
  const std::vector<std::string> expected = {std::string("\x10\x00\x00\x00\x60\x00", 6) + path,
                                             std::string("\x2e\x01\x00\x00\x20\x01", 6) + long_path};
  EXPECT_EQ(fleet.requests, expected);
  EXPECT_EQ(fleet.started, 1);
  thumb_client_close(&client);
}
