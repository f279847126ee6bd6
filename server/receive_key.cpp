#include "server/receive_key.h"

#include <string.h>

namespace {
// The peer's slot, or -1. A slot once taken is never given to another peer: a crowd of
// addresses taking turns must not free one that guessed before.
int slot_of(WrongKeyTries* tries, uint32_t peer, bool add) {
  for (int i = 0; i < tries->count; i++)
    if (tries->peer[i] == peer) return i;
  if (!add || tries->count == KEY_TRY_PEERS) return -1;
  int slot = tries->count++;
  tries->peer[slot] = peer;
  tries->wrong[slot] = 0;
  return slot;
}

bool same_key(const char* expected, const char* key, size_t key_len) {
  size_t expected_len = strlen(expected);
  if (expected_len == 0 || key_len != expected_len) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < key_len; i++) difference |= (unsigned char)(expected[i] ^ key[i]);
  return difference == 0;
}
}  // namespace

bool split_keyed_target(const char* target, size_t len, const char** key, size_t* key_len, const char** rest,
                        size_t* rest_len) {
  if (len < 3 || strncmp(target, "/r/", 3) != 0) return false;
  size_t end = 3;
  while (end < len && target[end] != '/' && target[end] != '?') end++;
  *key = target + 3;
  *key_len = end - 3;
  *rest = target + end;
  *rest_len = len - end;
  return true;
}

KeyCheck check_receive_key(ShareSession* session, uint32_t peer, const char* key, size_t key_len) {
  WrongKeyTries* tries = &session->wrong_keys;
  // A peer whose keys cannot be counted may not try one: the right key would end its guessing.
  int slot = slot_of(tries, peer, true);
  if (slot < 0 || tries->wrong[slot] >= WRONG_KEYS_ALLOWED) return KEY_REFUSED;
  if (same_key(session->receive_key, key, key_len)) return KEY_RIGHT;
  tries->wrong[slot]++;
  return tries->wrong[slot] >= WRONG_KEYS_ALLOWED ? KEY_REFUSED : KEY_WRONG;
}
