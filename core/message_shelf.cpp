/*
 * Keeps the latest texts of each way in a fixed ring that owns its heap copies. A put copies the
 * text, then under the lock drops the oldest if the ring is full, numbers the new one and
 * publishes its id. Readers get copies of their own, so a later eviction cannot free bytes they
 * still use.
 */
#include "core/message_shelf.h"

#include <stdlib.h>
#include <string.h>

#include "platform/random.h"
#include "platform/utf16.h"

namespace {
// Age 0 is the oldest: with first 18, age 3 wraps to slot 1 (21 % 20). Age equal to count is the
// next free slot, as long as the ring is not full.
KeptMessage* ring_at(MessageRing* ring, int age) { return &ring->items[(ring->first + age) % MESSAGES_KEPT]; }

char* copy_text(const KeptMessage* kept, size_t* length) {
  char* copy = (char*)malloc(kept->length + 1);
  if (!copy) return nullptr;
  memcpy(copy, kept->bytes, kept->length);
  copy[kept->length] = '\0';
  *length = kept->length;
  return copy;
}
}  // namespace

void message_shelf_clear(MessageShelf* shelf) {
  for (int way = 0; way < 2; way++) {
    shelf->ways[way].first = shelf->ways[way].count = 0;
    shelf->newest[way].store(0);
  }
  unsigned char bytes[4] = {0, 0, 0, 0};
  random_bytes(bytes, sizeof bytes);  // without it, every session has stamp 0: only a reopened page's resume suffers
  shelf->stamp = (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
  shelf->wake = nullptr;
}

void message_shelf_free(MessageShelf* shelf) {
  for (int way = 0; way < 2; way++) {
    MessageRing* ring = &shelf->ways[way];
    for (int i = 0; i < ring->count; i++) free(ring_at(ring, i)->bytes);
    ring->first = ring->count = 0;
  }
}

bool message_acceptable(const char* bytes, size_t length) {
  return length > 0 && length <= (size_t)MESSAGE_LIMIT && utf16_length(bytes, length) >= 0;
}

uint32_t message_shelf_put(MessageShelf* shelf, MessageWay way, const char* bytes, size_t length) {
  if (!message_acceptable(bytes, length)) return 0;
  // Allocated before anything is evicted, so short memory costs no kept text, and outside the lock
  // to hold it briefly.
  char* copy = (char*)malloc(length);
  if (!copy) return 0;
  memcpy(copy, bytes, length);
  uint32_t id = 0;
  {
    std::lock_guard<std::mutex> hold(shelf->lock);
    MessageRing* ring = &shelf->ways[way];
    if (ring->count == MESSAGES_KEPT) {
      free(ring_at(ring, 0)->bytes);
      ring->first = (ring->first + 1) % MESSAGES_KEPT;
      ring->count--;
    }
    id = shelf->newest[way].load() + 1;
    *ring_at(ring, ring->count++) = {id, copy, length};
    shelf->newest[way].store(id);  // after the text is in place: a reader that sees the id finds it
  }
  // After the id: the server, once woken, finds the text.
  if (way == MESSAGE_TO_PHONE) server_wake_raise(shelf->wake);
  return id;
}

uint32_t message_shelf_newest(const MessageShelf* shelf, MessageWay way) { return shelf->newest[way].load(); }

uint32_t message_shelf_next(MessageShelf* shelf, MessageWay way, uint32_t after, char** bytes, size_t* length) {
  *bytes = nullptr;
  *length = 0;
  std::lock_guard<std::mutex> hold(shelf->lock);
  MessageRing* ring = &shelf->ways[way];
  for (int i = 0; i < ring->count; i++) {
    const KeptMessage* kept = ring_at(ring, i);
    // Ids rise from oldest to newest, so the first above `after` is the right one. After 25 puts,
    // ids 6 to 25 remain: `after` 3 gives 6, passing over 4 and 5.
    if (kept->id <= after) continue;
    *bytes = copy_text(kept, length);
    // A failed copy also gives 0, so the caller cannot tell it from no news.
    return *bytes ? kept->id : 0;
  }
  return 0;
}

uint32_t message_shelf_copy_newest(MessageShelf* shelf, MessageWay way, char** bytes, size_t* length) {
  *bytes = nullptr;
  *length = 0;
  std::lock_guard<std::mutex> hold(shelf->lock);
  MessageRing* ring = &shelf->ways[way];
  if (ring->count == 0) return 0;
  const KeptMessage* kept = ring_at(ring, ring->count - 1);
  *bytes = copy_text(kept, length);
  return *bytes ? kept->id : 0;
}
