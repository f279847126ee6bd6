// Thumbnails of the listed pictures for the phone's page, made one at a time on a thread of their
// own and kept in memory for the session. The server thread only looks into what is ready or asks
// for one; it never waits for a picture to be read.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "core/session.h"
#include "server/file_kind.h"

// All the answers kept (header and JPEG) take at most this many bytes; a thumbnail past it is
// not kept, and its picture shows none.
const size_t THUMB_CACHE_LIMIT = 2 << 20;
const size_t THUMB_ANSWER_HEAD_SIZE = 256;

// What makes the thumbnails, as functions so that a test drives the cache with its own. `open`
// runs on the maker's thread before any picture, with the time a picture may take (the session's
// thumb_picture_ms) and the cache's stop flag (non-zero once thumbs_stop is called: a maker that
// waits for a picture may give it up then), and gives the maker's state, or null when it cannot work;
// `reads` tells, from that thread, whether the maker decodes files with an extension ("heic");
// `make` writes a JPEG of the picture at a UTF-8 path into heap memory (0, or -1 when it makes
// none); `close` ends the maker's state on the same thread.
struct ThumbMaker {
  void* (*open)(int picture_ms, const std::atomic<int>* stop);
  bool (*reads)(void* state, const char* extension);
  int (*make)(void* state, const char* utf8_path, unsigned char** jpeg, size_t* length);
  void (*close)(void* state);
};

struct ThumbCache;

// Starts the maker's thread for the session's list, whose entries keep their paths until thumbs_stop.
// Null when `maker` is null (the portable build) or no thread could be started: the page then
// shows no thumbnails.
ThumbCache* thumbs_start(const ShareSession* session, const ThumbMaker* maker);
// Ends the thread (after the picture it is reading, or at once where the maker gives it up), waits
// for it and frees every thumbnail. Null does nothing.
void thumbs_stop(ThumbCache* cache);

// Takes in the files added to the session's list since the cache last looked, so that their
// thumbnails can be asked for. Null does nothing. Server thread.
void thumbs_follow_list(ThumbCache* cache, const ShareSession* session);

// Whether the page shows a thumbnail for the file at `path`: a picture whose decoder the maker
// has. False for a null cache. Server thread.
bool thumbs_offered(const ThumbCache* cache, const char* path);

enum ThumbState {
  THUMB_READY,    // *answer holds the whole 200 answer, its header `head_length` bytes long
  THUMB_PENDING,  // asked for, not made yet: 503
  THUMB_NONE,     // none will be made (not a picture, unreadable, too large, past the limit): 404
};
// The thumbnail of list entry `index`: the answer while it is ready (valid until thumbs_stop),
// else whether it is coming; the first look at a picture asks the maker for it. Never waits.
// Server thread.
ThumbState thumbs_lookup(ThumbCache* cache, int index, const char** answer, size_t* length, size_t* head_length);

// The maker of this platform (Windows' imaging component in a worker process: server/thumb_worker.h),
// or null where there is none.
const ThumbMaker* platform_thumb_maker();
