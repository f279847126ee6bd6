// The texts passed between the PC and the phone: the last MESSAGES_KEPT each way, on the heap,
// never on disk. The window puts texts for the phone and reads the phone's newest; the server
// thread puts the phone's and streams the PC's. One lock guards the rings; the newest id of each
// way is also an atomic, so that the server loop and the frame loop can look for news without it.
#pragma once
#include <atomic>
#include <mutex>
#include <stddef.h>
#include <stdint.h>

#include "core/server_wake.h"

const int MESSAGE_LIMIT = 64 * 1024;  // bytes of UTF-8 in one text
const int MESSAGES_KEPT = 20;         // each way; the oldest goes when a newer comes

enum MessageWay { MESSAGE_TO_PHONE = 0, MESSAGE_FROM_PHONE = 1 };

struct KeptMessage {
  uint32_t id;  // 1 for a way's first text, then one more for each
  char* bytes;  // heap, `length` bytes of valid UTF-8, not NUL-terminated
  size_t length;
};

struct MessageRing {
  KeptMessage items[MESSAGES_KEPT];  // `count` of them from `first` on, oldest first
  int first;
  int count;
};

struct MessageShelf {
  std::mutex lock;  // guards `ways`
  MessageRing ways[2];
  std::atomic<uint32_t> newest[2];  // the id of each way's newest text; 0 while there is none
  // Tells one session's ids from another's: a page left open across sessions asks again from
  // the start rather than after an id of the session before.
  uint32_t stamp;
  ServerWake* wake;  // raised by each text for the phone, so that the server sends it at once; null for none
};

// Empties it (the stamp from the system's random source, no wake). Only while no other thread uses it,
// and on memory that holds no texts: message_shelf_free empties one that does.
void message_shelf_clear(MessageShelf* shelf);
// Frees every text. Only while no other thread uses it.
void message_shelf_free(MessageShelf* shelf);

// Whether `length` bytes make a text that may be kept: 1 to MESSAGE_LIMIT bytes of valid UTF-8.
bool message_acceptable(const char* bytes, size_t length);
// Keeps a copy as the way's newest (the oldest goes past MESSAGES_KEPT). Its id, or 0 when the
// text is not acceptable or memory is short (then nothing changes).
uint32_t message_shelf_put(MessageShelf* shelf, MessageWay way, const char* bytes, size_t length);
// The id of the way's newest text, 0 for none. Any thread, without the lock.
uint32_t message_shelf_newest(const MessageShelf* shelf, MessageWay way);
// A heap copy (the caller frees it; NUL-terminated, length without the NUL in *length) of the
// way's oldest kept text whose id is above `after`, and its id; 0 and null when there is none.
uint32_t message_shelf_next(MessageShelf* shelf, MessageWay way, uint32_t after, char** bytes, size_t* length);
// The same for the way's newest text.
uint32_t message_shelf_copy_newest(MessageShelf* shelf, MessageWay way, char** bytes, size_t* length);
