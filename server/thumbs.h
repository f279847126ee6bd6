// Thumbnails of the listed pictures for the phone's page, made one at a time on a thread of their
// own, at the edge the page asks for, and kept in memory within a budget for the session. The
// server thread only looks into what is ready or asks for one; it never waits for a picture to be
// read, nor for the maker's thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "core/session.h"
#include "server/file_kind.h"

// The CSS pixels a thumbnail is shown at on the page, and the edges (device pixels of its longer
// side) it is made at: the shown size at one, two and three device pixels to each CSS pixel. A
// request names one with "?w=" (or "&w="); any other figure is taken to the next allowed edge up
// (the largest past it, the smallest when none is given), so that nobody can make the server keep
// more than these few.
const int THUMB_SHOWN_PX = 96;
const int THUMB_DENSITY_MOST = 3;
const int THUMB_EDGE_COUNT = THUMB_DENSITY_MOST;
constexpr int THUMB_EDGES[THUMB_EDGE_COUNT] = {THUMB_SHOWN_PX, 2 * THUMB_SHOWN_PX, 3 * THUMB_SHOWN_PX};
// All the answers kept (header and JPEG) take at most this many bytes: 32 pictures at the largest
// edge fit even at THUMBNAIL_JPEG_LIMIT each (3.0 MiB), with room for smaller ones beside them.
// Past it, the thumbnail looked at least recently goes (it is made again when asked); one larger
// than the whole budget is not kept, and its picture shows none.
const size_t THUMB_CACHE_LIMIT = 4 << 20;
const size_t THUMB_ANSWER_HEAD_SIZE = 256;

// The allowed edge that a request target's "w" query parameter asks for.
int thumb_edge_asked(const char* target, size_t length);

// What makes the thumbnails, as functions so that a test drives the cache with its own. `open`
// runs on the maker's thread before any picture, with the time a picture may take (the session's
// thumb_picture_ms) and the cache's stop flag (non-zero once thumbs_stop is called: a maker that
// waits for a picture may give it up then), and gives the maker's state, or null when it cannot work;
// `reads` tells, from that thread, whether the maker decodes files with an extension ("heic");
// `make` writes a JPEG of the picture at a UTF-8 path, `edge` pixels on its longer side, into heap
// memory (0, or -1 when it makes none); `close` ends the maker's state on the same thread.
struct ThumbMaker {
  void* (*open)(int picture_ms, const std::atomic<int>* stop);
  bool (*reads)(void* state, const char* extension);
  int (*make)(void* state, const char* utf8_path, int edge, unsigned char** jpeg, size_t* length);
  void (*close)(void* state);
};

struct ThumbCache;

// Starts the maker's thread for the session's list: entries added later are served too, entries
// taken out get none. Null when `maker` is null (the portable build) or no thread could be
// started: the page then shows no thumbnails.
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
  THUMB_PENDING,  // asked for, not made yet (or the cache busy that instant): 503
  THUMB_NONE,     // none will be made (not a picture, unreadable, too large, not listed): 404
};
// The thumbnail of list entry `index` at `edge` (one of THUMB_EDGES): while it is ready, a heap
// copy of the answer that the caller frees; else whether it is coming. The first look asks the
// maker for it. Never waits. Server thread.
ThumbState thumbs_lookup(ThumbCache* cache, int index, int edge, char** answer, size_t* length, size_t* head_length);
// The bytes the kept answers take now: never more than THUMB_CACHE_LIMIT. Any thread.
size_t thumbs_kept_bytes(const ThumbCache* cache);

// The maker of this platform (Windows' imaging component in a worker process: server/thumb_worker.h),
// or null where there is none.
const ThumbMaker* platform_thumb_maker();
