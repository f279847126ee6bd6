/*
 * Makes thumbnails by passing each picture's path to a child process and taking the JPEG back over
 * a pipe. platform_thumb_maker hands the server a ThumbMaker whose make call goes through
 * thumb_client_make, which starts a worker when none runs, writes one request and reads one
 * answer. In the child, thumb_worker_main opens the decoder and thumb_worker_serve answers
 * requests in the order they come. Both sides count bytes on a stream without separators, so a
 * side that loses its place cannot recover: the client then stops the worker, and the worker
 * leaves its loop.
 */
#include "server/thumb_worker.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "platform/thumbnail.h"
#include "platform/worker_process.h"

const char THUMB_WORKER_SWITCH[] = "--thumbnail-worker";

namespace {
// Lowest byte first, by shifts, so the host's own byte order plays no part: 70000 (0x11170)
// becomes 70 11 01 00.
void put_length(unsigned char* head, size_t length) {
  for (size_t i = 0; i < THUMB_FRAME_HEAD; i++) head[i] = (unsigned char)(length >> (8 * i));
}

size_t length_of(const unsigned char* head, size_t bytes = THUMB_FRAME_HEAD) {
  size_t length = 0;
  for (size_t i = 0; i < bytes; i++) length |= (size_t)head[i] << (8 * i);
  return length;
}

// Clearing the pointer makes a second call harmless and lets have_worker start a replacement.
void stop_worker(ThumbWorkerClient* client) {
  if (client->worker) client->launcher.stop(client->worker);
  client->worker = nullptr;
}

// The running worker, or a new one while starts are left; false when there is none.
bool have_worker(ThumbWorkerClient* client) {
  if (client->worker) return true;
  if (client->starts_left <= 0) return false;
  // Counted before the outcome is known, so a start that fails or gives no proper hello uses one
  // up too.
  client->starts_left--;
  client->worker = client->launcher.start(client->launcher.context, &client->pipe);
  unsigned char hello[THUMB_FRAME_HEAD];
  if (client->worker && (client->pipe.read(client->pipe.state, hello, sizeof hello, client->picture_ms) != 0 ||
                         memcmp(hello, THUMB_WORKER_HELLO, sizeof hello) != 0))
    stop_worker(client);
  return client->worker != nullptr;
}

// The system's decoder behind the worker: it also says which extensions it reads, which takes no
// picture and so stays in the server's process.
struct WorkerMaker {
  // A decoder opened in this process, asked about extensions and never given a picture.
  void* lister;
  ThumbWorkerClient client;
};

// The context is the cache's stop flag: a worker's reads give up once it is raised.
void* launch(void* context, ThumbPipe* pipe) {
  // The pipe is filled in even when no worker started; have_worker tests the returned pointer
  // before it reads from it.
  WorkerProcess* worker =
      worker_start(THUMB_WORKER_SWITCH, THUMB_WORKER_MEMORY_LIMIT, (const std::atomic<int>*)context);
  *pipe = {worker, worker_read, worker_write};
  return worker;
}

void end_worker(void* worker) { worker_stop((WorkerProcess*)worker); }

void* worker_maker_open(int picture_ms, const std::atomic<int>* stop) {
  void* lister = thumbnail_maker_open();
  WorkerMaker* maker = lister ? new (std::nothrow) WorkerMaker() : nullptr;
  if (!maker) {
    thumbnail_maker_close(lister);
    return nullptr;
  }
  maker->lister = lister;
  // The launcher's context is a plain void*, so the flag loses its const here and gets it back in
  // launch.
  const ThumbWorkerLauncher launcher = {launch, end_worker, (void*)stop};
  thumb_client_init(&maker->client, &launcher, picture_ms, THUMB_WORKER_STARTS);
  return maker;
}

bool worker_maker_reads(void* state, const char* extension) {
  return thumbnail_maker_reads(((WorkerMaker*)state)->lister, extension);
}

int worker_maker_make(void* state, const char* utf8_path, int edge, unsigned char** jpeg, size_t* length) {
  return thumb_client_make(&((WorkerMaker*)state)->client, utf8_path, edge, jpeg, length);
}

void worker_maker_close(void* state) {
  WorkerMaker* maker = (WorkerMaker*)state;
  thumb_client_close(&maker->client);
  thumbnail_maker_close(maker->lister);
  delete maker;
}

// The decoder itself, as the worker runs it.
void* in_process_open(int, const std::atomic<int>*) { return thumbnail_maker_open(); }
}  // namespace

void thumb_client_init(ThumbWorkerClient* client, const ThumbWorkerLauncher* launcher, int picture_ms, int starts) {
  client->launcher = *launcher;
  client->picture_ms = picture_ms;
  client->starts_left = starts;
  client->worker = nullptr;
  client->pipe = {nullptr, nullptr, nullptr};
}

int thumb_client_make(ThumbWorkerClient* client, const char* utf8_path, int edge, unsigned char** jpeg,
                      size_t* length) {
  *jpeg = nullptr;
  *length = 0;
  const size_t path_length = strlen(utf8_path);
  // The worker is asked for last: a path or edge out of range is refused without using up a start.
  if (path_length == 0 || path_length > THUMB_WORKER_PATH_LIMIT || edge < 1 || edge > THUMBNAIL_EDGE_MOST ||
      !have_worker(client))
    return -1;
  const ThumbPipe* pipe = &client->pipe;
  unsigned char request[THUMB_FRAME_HEAD + THUMB_EDGE_BYTES];
  // The length leaves out the head itself: a 10-byte path at edge 320 is sent as 0C 00 00 00, 40
  // 01, then the 10 bytes without a terminator.
  put_length(request, THUMB_EDGE_BYTES + path_length);
  for (size_t i = 0; i < THUMB_EDGE_BYTES; i++) request[THUMB_FRAME_HEAD + i] = (unsigned char)(edge >> (8 * i));
  unsigned char head[THUMB_FRAME_HEAD];
  bool in_form = pipe->write(pipe->state, request, sizeof request) == 0 &&
                 pipe->write(pipe->state, utf8_path, path_length) == 0 &&
                 pipe->read(pipe->state, head, sizeof head, client->picture_ms) == 0;
  // The head is decoded only after a full read; until then its bytes are unset.
  const size_t answer = in_form ? length_of(head) : 0;
  // Checked before the allocation, so the worker's number cannot ask for more than the limit.
  in_form = in_form && answer <= THUMBNAIL_JPEG_LIMIT;
  if (in_form && answer > 0) {
    *jpeg = (unsigned char*)malloc(answer);
    in_form = *jpeg && pipe->read(pipe->state, *jpeg, answer, client->picture_ms) == 0;
  }
  if (!in_form) {
    // A crash, an overrun or an answer out of form: whatever it holds, this worker is done.
    free(*jpeg);
    *jpeg = nullptr;
    // Also reached when the malloc fails: the unread JPEG bytes would otherwise be taken for the
    // next answer's head.
    stop_worker(client);
    return -1;
  }
  // An empty answer is in form: this picture has no thumbnail, and the worker stays for the next.
  if (answer == 0) return -1;
  *length = answer;
  return 0;
}

void thumb_client_close(ThumbWorkerClient* client) { stop_worker(client); }

void thumb_worker_serve(const ThumbPipe* pipe, const ThumbMaker* maker, void* maker_state) {
  // One buffer serves all requests; the extra byte is for the terminator, which the pipe does not
  // carry.
  char* path = (char*)malloc(THUMB_WORKER_PATH_LIMIT + 1);
  unsigned char head[THUMB_FRAME_HEAD];
  const bool greeted = path && pipe->write(pipe->state, THUMB_WORKER_HELLO, sizeof THUMB_WORKER_HELLO) == 0;
  unsigned char edge_bytes[THUMB_EDGE_BYTES];
  while (greeted && pipe->read(pipe->state, head, sizeof head, THUMB_WAIT_FOREVER) == 0) {
    const size_t request_length = length_of(head);
    // Bounded before the path is read, as path_length is what keeps that read inside the buffer. A
    // length of 2 or less would leave no path.
    if (request_length <= THUMB_EDGE_BYTES || request_length > THUMB_EDGE_BYTES + THUMB_WORKER_PATH_LIMIT ||
        pipe->read(pipe->state, edge_bytes, sizeof edge_bytes, THUMB_WAIT_FOREVER) != 0)
      break;
    const size_t path_length = request_length - THUMB_EDGE_BYTES;
    const int edge = (int)length_of(edge_bytes, sizeof edge_bytes);
    if (edge < 1 || edge > THUMBNAIL_EDGE_MOST || pipe->read(pipe->state, path, path_length, THUMB_WAIT_FOREVER) != 0)
      break;
    path[path_length] = '\0';
    unsigned char* jpeg = nullptr;
    size_t length = 0;
    // A failed or oversized picture becomes length 0, so the client still gets the head it waits
    // for and the loop goes on.
    if (maker->make(maker_state, path, edge, &jpeg, &length) != 0 || length > THUMBNAIL_JPEG_LIMIT) length = 0;
    put_length(head, length);
    const bool sent = pipe->write(pipe->state, head, sizeof head) == 0 &&
                      (length == 0 || pipe->write(pipe->state, jpeg, length) == 0);
    free(jpeg);
    if (!sent) break;
  }
  free(path);
}

int thumb_worker_main() {
  worker_quiet_faults();
  void* state = thumbnail_maker_open();
  // Leaving before the hello makes the client's first read fail, which it treats as a failed
  // start.
  if (!state) return 1;
  // thumb_worker_serve calls just `make`; opening and closing the state is done here, around it.
  const ThumbMaker maker = {in_process_open, thumbnail_maker_reads, thumbnail_make, thumbnail_maker_close};
  const ThumbPipe pipe = {nullptr, worker_input_read, worker_output_write};
  thumb_worker_serve(&pipe, &maker, state);
  thumbnail_maker_close(state);
  return 0;
}

const ThumbMaker* platform_thumb_maker() {
  static const ThumbMaker maker = {worker_maker_open, worker_maker_reads, worker_maker_make, worker_maker_close};
  // With null, thumbs_start creates no cache, and thumbs_offered then answers false for each
  // picture.
  return thumbnail_maker_exists() && worker_processes_exist() ? &maker : nullptr;
}
