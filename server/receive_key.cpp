#include "server/receive_key.h"

#include <string.h>

namespace {
// The peer's slot; a new peer takes a free one, or else the one with the fewest wrong keys
// among those not yet refused, so a crowd of addresses cannot free a refused one.
int slot_of(WrongKeyTries* tries, uint32_t peer, bool add) {
  for (int i = 0; i < tries->count; i++)
    if (tries->peer[i] == peer) return i;
  if (!add) return -1;
  int slot = tries->count < KEY_TRY_PEERS ? tries->count++ : -1;
  for (int i = 0; slot < 0 && i < KEY_TRY_PEERS; i++)
    if (tries->wrong[i] < WRONG_KEYS_ALLOWED && (slot < 0 || tries->wrong[i] < tries->wrong[slot])) slot = i;
  if (slot < 0) return -1;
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
  int known = slot_of(tries, peer, false);
  if (known >= 0 && tries->wrong[known] >= WRONG_KEYS_ALLOWED) return KEY_REFUSED;
  if (same_key(session->receive_key, key, key_len)) return KEY_RIGHT;
  int slot = known >= 0 ? known : slot_of(tries, peer, true);
  if (slot >= 0) tries->wrong[slot]++;
  return slot >= 0 && tries->wrong[slot] >= WRONG_KEYS_ALLOWED ? KEY_REFUSED : KEY_WRONG;
}
