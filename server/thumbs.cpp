#include "server/thumbs.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

#include "platform/thread.h"
#include "platform/thumbnail.h"

static_assert(MAX_FILES * (THUMBNAIL_JPEG_LIMIT + THUMB_ANSWER_HEAD_SIZE) <= THUMB_CACHE_LIMIT,
              "every listed picture's largest thumbnail fits the budget");
static_assert(THUMB_EDGES[THUMB_EDGE_COUNT - 1] <= THUMBNAIL_EDGE_MOST, "the maker makes every allowed edge");

namespace {
// A slot goes UNASKED -> ASKED (the server thread) -> READY or NONE (the maker's thread); a READY
// one that the budget pushes out goes back to UNASKED (the maker's thread, under the lock).
enum SlotState { SLOT_UNASKED, SLOT_ASKED, SLOT_READY, SLOT_NONE };

// How long the idle maker sleeps before it looks at `stop` again, should a raise be missed.
const int MAKER_IDLE_MS = 1000;
// The maker's pause while the server thread holds the lock (for a copy of one answer).
const int LOCK_RETRY_MS = 1;
// The most digits of a "w" value read; a longer one asks for more than any edge anyway.
const int EDGE_DIGITS_READ = 6;

const char THUMB_HEAD[] =
    "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: %llu\r\nCache-Control: no-store\r\n"
    "Connection: close\r\n\r\n";

struct ThumbSlot {
  std::atomic<int> state;
  // Written under the lock; read by the server thread under it.
  char* answer;
  size_t length;
  size_t head_length;
  uint64_t used_at;  // the lock's tick when it was made or last looked at
};
}  // namespace

struct ThumbCache {
  ThumbSlot slots[MAX_FILES][THUMB_EDGE_COUNT];
  const ShareSession* session;
  ThumbMaker maker;
  int picture_ms;
  Signal* wake;
  std::atomic<int> stop;
  // Bit (1 << codec) for each PictureCodec the maker decodes; 0 until it has opened.
  std::atomic<int> codecs;
  // Held while a slot's answer is kept, copied or pushed out. The server thread only tries it and
  // answers "pending" when it is taken, so that it never waits for the maker's thread.
  std::atomic<int> lock;
  uint64_t tick;             // under the lock
  std::atomic<size_t> used;  // bytes of the answers kept
  ThreadHandle thread;
};

namespace {
bool try_lock(ThumbCache* cache) {
  int free_lock = 0;
  return cache->lock.compare_exchange_strong(free_lock, 1);
}

void unlock(ThumbCache* cache) { cache->lock.store(0); }

int probe_codecs(const ThumbMaker* maker, void* state) {
  if (!state) return 0;
  int codecs = 1 << CODEC_BUILT_IN;
  if (maker->reads(state, "heic")) codecs |= 1 << CODEC_HEIF;
  if (maker->reads(state, "webp")) codecs |= 1 << CODEC_WEBP;
  return codecs;
}

int listed_count(const ThumbCache* cache) {
  const int listed = cache->session->file_count.load();
  return listed < MAX_FILES ? listed : MAX_FILES;
}

// The first slot asked for, as (index * THUMB_EDGE_COUNT + edge's place), or -1.
int next_asked(ThumbCache* cache) {
  const int count = listed_count(cache);
  for (int i = 0; i < count; i++)
    for (int e = 0; e < THUMB_EDGE_COUNT; e++)
      if (cache->slots[i][e].state.load() == SLOT_ASKED) return i * THUMB_EDGE_COUNT + e;
  return -1;
}

// Under the lock: the kept answer looked at least recently, or null.
ThumbSlot* least_recently_used(ThumbCache* cache) {
  ThumbSlot* oldest = nullptr;
  for (auto& edges : cache->slots)
    for (ThumbSlot& slot : edges)
      if (slot.state.load() == SLOT_READY && (!oldest || slot.used_at < oldest->used_at)) oldest = &slot;
  return oldest;
}

// Under the lock.
void push_out(ThumbCache* cache, ThumbSlot* slot) {
  free(slot->answer);
  slot->answer = nullptr;
  cache->used -= slot->length;
  slot->length = slot->head_length = 0;
  slot->state.store(SLOT_UNASKED);
}

// The whole answer for a made JPEG, kept within the budget: those looked at least recently make
// room for it. Whether it was kept.
bool keep_thumbnail(ThumbCache* cache, ThumbSlot* slot, const unsigned char* jpeg, size_t length) {
  char head[THUMB_ANSWER_HEAD_SIZE];
  int head_len = snprintf(head, sizeof head, THUMB_HEAD, (unsigned long long)length);
  if (head_len <= 0 || (size_t)head_len >= sizeof head) return false;
  const size_t total = (size_t)head_len + length;
  if (total > THUMB_CACHE_LIMIT) return false;
  char* answer = (char*)malloc(total);
  if (!answer) return false;
  memcpy(answer, head, (size_t)head_len);
  memcpy(answer + head_len, jpeg, length);
  while (!try_lock(cache)) sleep_ms(LOCK_RETRY_MS);
  for (ThumbSlot* oldest = least_recently_used(cache); oldest && cache->used + total > THUMB_CACHE_LIMIT;
       oldest = least_recently_used(cache))
    push_out(cache, oldest);
  slot->answer = answer;
  slot->length = total;
  slot->head_length = (size_t)head_len;
  slot->used_at = ++cache->tick;
  cache->used += total;
  slot->state.store(SLOT_READY);
  unlock(cache);
  return true;
}

void make_one(ThumbCache* cache, void* state, int asked) {
  const int index = asked / THUMB_EDGE_COUNT, edge = asked % THUMB_EDGE_COUNT;
  ThumbSlot* slot = &cache->slots[index][edge];
  unsigned char* jpeg = nullptr;
  size_t length = 0;
  bool kept = false;
  if (state && cache->maker.make(state, cache->session->files[index], THUMB_EDGES[edge], &jpeg, &length) == 0)
    kept = keep_thumbnail(cache, slot, jpeg, length);
  free(jpeg);
  if (!kept) slot->state.store(SLOT_NONE);
}

unsigned maker_main(void* arg) {
  ThumbCache* cache = (ThumbCache*)arg;
  void* state = cache->maker.open(cache->picture_ms, &cache->stop);
  cache->codecs.store(probe_codecs(&cache->maker, state));
  while (cache->stop.load() == 0) {
    const int asked = next_asked(cache);
    if (asked < 0)
      signal_wait(cache->wake, MAKER_IDLE_MS);
    else
      make_one(cache, state, asked);
  }
  if (state) cache->maker.close(state);
  return 0;
}

bool offered(const ThumbCache* cache, const char* path) {
  const PictureCodec codec = picture_codec(path);
  return codec != CODEC_NONE && (cache->codecs.load() & (1 << codec)) != 0;
}

int edge_place(int edge) {
  for (int e = 0; e < THUMB_EDGE_COUNT; e++)
    if (THUMB_EDGES[e] == edge) return e;
  return -1;
}

// The value of the query's first "w" parameter: its leading digits, or -1 when there is none.
int64_t asked_width(const char* target, size_t length) {
  const char* end = target + length;
  const char* hash = (const char*)memchr(target, '#', length);
  if (hash) end = hash;
  const char* p = (const char*)memchr(target, '?', (size_t)(end - target));
  while (p && p < end) {
    p++;  // past '?' or '&'
    if (end - p >= 2 && p[0] == 'w' && p[1] == '=') {
      int64_t value = 0;
      for (int digits = 0; p + 2 + digits < end && digits < EDGE_DIGITS_READ; digits++) {
        const char c = p[2 + digits];
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
      }
      return value;
    }
    p = (const char*)memchr(p, '&', (size_t)(end - p));
  }
  return -1;
}
}  // namespace

int thumb_edge_asked(const char* target, size_t length) {
  const int64_t asked = asked_width(target, length);
  for (int edge : THUMB_EDGES)
    if (asked <= edge) return edge;
  return THUMB_EDGES[THUMB_EDGE_COUNT - 1];
}

ThumbCache* thumbs_start(const ShareSession* session, const ThumbMaker* maker) {
  if (!maker) return nullptr;
  ThumbCache* cache = new (std::nothrow) ThumbCache();
  if (!cache) return nullptr;
  cache->session = session;
  for (auto& edges : cache->slots)
    for (ThumbSlot& slot : edges) slot.state.store(SLOT_UNASKED);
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
  for (auto& edges : cache->slots)
    for (ThumbSlot& slot : edges) free(slot.answer);
  delete cache;
}

bool thumbs_offered(const ThumbCache* cache, const char* path) { return cache && offered(cache, path); }

ThumbState thumbs_lookup(ThumbCache* cache, int index, int edge, char** answer, size_t* length, size_t* head_length) {
  *answer = nullptr;
  const int place = edge_place(edge);
  if (!cache || place < 0 || index < 0 || index >= listed_count(cache) || !session_file_listed(cache->session, index) ||
      !offered(cache, cache->session->files[index]))
    return THUMB_NONE;
  ThumbSlot* slot = &cache->slots[index][place];
  int state = slot->state.load();
  if (state == SLOT_NONE) return THUMB_NONE;
  if (state == SLOT_READY && try_lock(cache)) {
    // Pushed out since it was seen ready, it is asked for again below.
    state = slot->state.load();
    if (state == SLOT_READY) {
      *answer = (char*)malloc(slot->length);
      if (*answer) {
        memcpy(*answer, slot->answer, slot->length);
        *length = slot->length;
        *head_length = slot->head_length;
        slot->used_at = ++cache->tick;
      }
    }
    unlock(cache);
    if (*answer) return THUMB_READY;
  }
  if (state == SLOT_UNASKED && slot->state.compare_exchange_strong(state, SLOT_ASKED)) signal_raise(cache->wake);
  return THUMB_PENDING;
}

size_t thumbs_kept_bytes(const ThumbCache* cache) { return cache ? cache->used.load() : 0; }
