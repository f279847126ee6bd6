#include "server/thumbs.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

#include "platform/thread.h"

namespace {
// A slot goes UNASKED -> ASKED (the server thread) -> READY or NONE (the maker's thread), once.
enum SlotState { SLOT_UNASKED, SLOT_ASKED, SLOT_READY, SLOT_NONE };

// How long the idle maker sleeps before it looks at `stop` again, should a raise be missed.
const int MAKER_IDLE_MS = 1000;

const char THUMB_HEAD[] =
    "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: %llu\r\nCache-Control: no-store\r\n"
    "Connection: close\r\n\r\n";

struct ThumbSlot {
  std::atomic<int> state;
  // Written by the maker before state turns READY, then read-only until thumbs_stop.
  char* answer;
  size_t length;
  size_t head_length;
};
}  // namespace

struct ThumbCache {
  ThumbSlot slots[MAX_FILES];
  const char* paths[MAX_FILES];  // the session's, unchanged while it serves
  std::atomic<int> count;        // paths below it are written before it rises (the server thread)
  ThumbMaker maker;
  int picture_ms;
  Signal* wake;
  std::atomic<int> stop;
  // Bit (1 << codec) for each PictureCodec the maker decodes; 0 until it has opened.
  std::atomic<int> codecs;
  size_t used;  // the maker's thread only: bytes of the answers kept
  ThreadHandle thread;
};

namespace {
int probe_codecs(const ThumbMaker* maker, void* state) {
  if (!state) return 0;
  int codecs = 1 << CODEC_BUILT_IN;
  if (maker->reads(state, "heic")) codecs |= 1 << CODEC_HEIF;
  if (maker->reads(state, "webp")) codecs |= 1 << CODEC_WEBP;
  return codecs;
}

int next_asked(ThumbCache* cache) {
  for (int i = 0; i < cache->count; i++)
    if (cache->slots[i].state.load() == SLOT_ASKED) return i;
  return -1;
}

// The whole answer for a made JPEG, kept when it fits the cache's limit.
void keep_thumbnail(ThumbCache* cache, ThumbSlot* slot, const unsigned char* jpeg, size_t length) {
  char head[THUMB_ANSWER_HEAD_SIZE];
  int head_len = snprintf(head, sizeof head, THUMB_HEAD, (unsigned long long)length);
  if (head_len <= 0 || (size_t)head_len >= sizeof head) return;
  const size_t total = (size_t)head_len + length;
  if (total > THUMB_CACHE_LIMIT - cache->used) return;
  char* answer = (char*)malloc(total);
  if (!answer) return;
  memcpy(answer, head, (size_t)head_len);
  memcpy(answer + head_len, jpeg, length);
  slot->answer = answer;
  slot->length = total;
  slot->head_length = (size_t)head_len;
  cache->used += total;
}

void make_one(ThumbCache* cache, void* state, int index) {
  ThumbSlot* slot = &cache->slots[index];
  unsigned char* jpeg = nullptr;
  size_t length = 0;
  if (state && cache->maker.make(state, cache->paths[index], &jpeg, &length) == 0)
    keep_thumbnail(cache, slot, jpeg, length);
  free(jpeg);
  slot->state.store(slot->answer ? SLOT_READY : SLOT_NONE);
}

unsigned maker_main(void* arg) {
  ThumbCache* cache = (ThumbCache*)arg;
  void* state = cache->maker.open(cache->picture_ms, &cache->stop);
  cache->codecs.store(probe_codecs(&cache->maker, state));
  while (cache->stop.load() == 0) {
    const int index = next_asked(cache);
    if (index < 0)
      signal_wait(cache->wake, MAKER_IDLE_MS);
    else
      make_one(cache, state, index);
  }
  if (state) cache->maker.close(state);
  return 0;
}

bool offered(const ThumbCache* cache, const char* path) {
  const PictureCodec codec = picture_codec(path);
  return codec != CODEC_NONE && (cache->codecs.load() & (1 << codec)) != 0;
}
}  // namespace

ThumbCache* thumbs_start(const ShareSession* session, const ThumbMaker* maker) {
  if (!maker) return nullptr;
  ThumbCache* cache = new (std::nothrow) ThumbCache();
  if (!cache) return nullptr;
  cache->count.store(0);
  thumbs_follow_list(cache, session);
  for (ThumbSlot& slot : cache->slots) slot.state.store(SLOT_UNASKED);
  cache->maker = *maker;
  cache->picture_ms = session->limits.thumb_picture_ms;
  cache->wake = signal_create();
  cache->thread = cache->wake ? thread_start(maker_main, cache) : 0;
  if (cache->thread == 0) {
    signal_destroy(cache->wake);
    delete cache;
    return nullptr;
  }
  return cache;
}

void thumbs_stop(ThumbCache* cache) {
  if (!cache) return;
  cache->stop.store(1);
  signal_raise(cache->wake);
  thread_join(cache->thread);
  signal_destroy(cache->wake);
  for (ThumbSlot& slot : cache->slots) free(slot.answer);
  delete cache;
}

void thumbs_follow_list(ThumbCache* cache, const ShareSession* session) {
  if (!cache) return;
  const int listed = session->file_count.load();
  const int count = listed < MAX_FILES ? listed : MAX_FILES;
  for (int i = cache->count.load(); i < count; i++) cache->paths[i] = session->files[i];
  if (count > cache->count.load()) cache->count.store(count);
}

bool thumbs_offered(const ThumbCache* cache, const char* path) { return cache && offered(cache, path); }

ThumbState thumbs_lookup(ThumbCache* cache, int index, const char** answer, size_t* length, size_t* head_length) {
  if (!cache || index < 0 || index >= cache->count || !offered(cache, cache->paths[index])) return THUMB_NONE;
  ThumbSlot* slot = &cache->slots[index];
  int state = slot->state.load();
  if (state == SLOT_UNASKED && slot->state.compare_exchange_strong(state, SLOT_ASKED)) {
    signal_raise(cache->wake);
    return THUMB_PENDING;
  }
  if (state == SLOT_READY) {
    *answer = slot->answer;
    *length = slot->length;
    *head_length = slot->head_length;
    return THUMB_READY;
  }
  return state == SLOT_NONE ? THUMB_NONE : THUMB_PENDING;
}
