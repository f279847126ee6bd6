// Pictures decoded in a process of their own: a decoder that crashes or never returns on a hostile
// file takes only its worker with it, never the server. The server's thumbnail thread feeds the
// worker one picture at a time over a pipe (the UTF-8 path in, the JPEG out) and gives each a time
// limit; a worker that crashes, overruns or answers out of form is ended, and the next picture
// starts another, a few times a session at most. Windows keeps thumbnail providers out of
// Explorer's process for the same reason.
//
// Once its decoder is open, the worker says THUMB_WORKER_HELLO (THUMB_FRAME_HEAD bytes): a start,
// seconds long under wine, is timed on its own and never eats into a picture's time. Then each
// message is a frame: its length (THUMB_FRAME_HEAD bytes, little-endian) and then its bytes. A
// request carries the thumbnail's edge in pixels (THUMB_EDGE_BYTES, little-endian; 1 to
// THUMBNAIL_EDGE_MOST) and then a path of 1 to THUMB_WORKER_PATH_LIMIT bytes; an answer carries a
// JPEG of at most THUMBNAIL_JPEG_LIMIT bytes, or nothing (length 0) when the picture gives none.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "server/thumbs.h"

const size_t THUMB_FRAME_HEAD = 4;
const size_t THUMB_EDGE_BYTES = 2;
const size_t THUMB_WORKER_PATH_LIMIT = 32 << 10;             // a request's path: a Windows path of 32,767 units fits
const int THUMB_WORKER_STARTS = 4;                           // a session's workers: the first and three after failures
const int64_t THUMB_WORKER_MEMORY_LIMIT = (int64_t)1 << 30;  // the worker's whole memory, decoded frame included
const int THUMB_WAIT_FOREVER = -1;
const unsigned char THUMB_WORKER_HELLO[THUMB_FRAME_HEAD] = {'T', 'H', 'M', 'B'};
extern const char THUMB_WORKER_SWITCH[];  // "--thumbnail-worker": the executable started as the worker

// One side's end of the pipe between the server and its worker, as functions so that a test
// drives either side with its own.
struct ThumbPipe {
  void* state;
  // Reads exactly n bytes, within timeout_ms (or THUMB_WAIT_FOREVER). 0; -1 when the other side
  // ended or failed, or the time ran out.
  int (*read)(void* state, void* buf, size_t n, int timeout_ms);
  // Writes all n bytes. 0, or -1 when the other side is gone.
  int (*write)(void* state, const void* buf, size_t n);
};

// How the server starts and ends a worker.
struct ThumbWorkerLauncher {
  // A new worker with its pipe in *pipe; null when none could start.
  void* (*start)(void* context, ThumbPipe* pipe);
  // Ends the worker whatever it is doing (killed if it still runs) and frees it.
  void (*stop)(void* worker);
  void* context;
};

// The server's side. One thread only (the thumbnails').
struct ThumbWorkerClient {
  ThumbWorkerLauncher launcher;
  int picture_ms;   // a worker's hello and an answer's head must come within this; its bytes within as long again
  int starts_left;  // workers it may still start
  void* worker;     // the running one, or null
  ThumbPipe pipe;
};

// Starts nothing yet: the first picture starts the first worker.
void thumb_client_init(ThumbWorkerClient* client, const ThumbWorkerLauncher* launcher, int picture_ms, int starts);
// The thumbnail of the picture at `utf8_path`, `edge` pixels on its longer side, from the worker, as
// thumbnail_make gives it (a heap
// JPEG the caller frees; 0, or -1 for none). A worker that crashes, overruns the time limit or
// answers out of form is stopped and this picture gets none; the next call starts another while
// starts are left (one that does not say its hello in time is stopped, and counts), and once none
// are, no picture gets one.
int thumb_client_make(ThumbWorkerClient* client, const char* utf8_path, int edge, unsigned char** jpeg, size_t* length);
// Stops the worker, if one runs.
void thumb_client_close(ThumbWorkerClient* client);

// The worker's side, its maker open: says its hello, then answers each request on `pipe` with
// `maker`'s thumbnail (or none), one at a time, until the pipe ends or a request is out of form.
void thumb_worker_serve(const ThumbPipe* pipe, const ThumbMaker* maker, void* maker_state);
// The worker process's whole run (main hands over to it at THUMB_WORKER_SWITCH before anything
// else): the system's decoder serving its standard input and output. The process's exit status.
int thumb_worker_main();
