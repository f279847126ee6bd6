/*
 * Judges a key or PIN against the session's code and limits wrong guesses. Both kinds go through
 * check_code, which first refuses a peer past its own count, then holds back peers not yet known
 * while the pace is used up, and only then compares. The counts, pace, known peers and previous
 * key share one record in the session, which start_new_code resets when a budget is spent.
 */
#include "server/receive_key.h"

#include <string.h>

namespace {
// The peer's slot, or -1 when the table is full. A slot is never given to another address while
// the code lasts: a crowd of addresses taking turns must not free one that guessed before.
int slot_of(WrongKeyTries* tries, uint32_t peer) {
  for (int i = 0; i < tries->count; i++)
    if (tries->peer[i] == peer) return i;
  if (tries->count == KEY_TRY_PEERS) return -1;
  int slot = tries->count++;
  tries->peer[slot] = peer;
  tries->wrong[slot] = 0;
  return slot;
}

bool trusted(const WrongKeyTries* tries, uint32_t peer) {
  for (int i = 0; i < tries->trusted_count; i++)
    if (tries->trusted[i] == peer) return true;
  return false;
}

// When the list is full the peer added first drops out; using the key again does not move a peer
// back.
void trust(WrongKeyTries* tries, uint32_t peer) {
  if (trusted(tries, peer)) return;
  if (tries->trusted_count == TRUSTED_PEERS) {
    memmove(tries->trusted, tries->trusted + 1, sizeof tries->trusted[0] * (TRUSTED_PEERS - 1));
    tries->trusted_count--;
  }
  tries->trusted[tries->trusted_count++] = peer;
}

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not show how many leading characters were right.
bool same_code(const char* expected, const char* given, size_t given_len) {
  size_t expected_len = strlen(expected);
  if (expected_len == 0 || given_len != expected_len) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < given_len; i++) difference |= (unsigned char)(expected[i] ^ given[i]);
  return difference == 0;
}

// Each wrong code moves tries_until one interval further. With an interval of 1000 ms and a burst
// of 5, four wrong codes at once leave it 4000 ahead, which still passes; a fifth makes it 5000,
// and others wait.
bool slowed(const WrongKeyTries* tries, const ServerLimits* limits, int64_t now) {
  const int64_t interval = limits->wrong_try_interval_ms;
  return tries->tries_until - now > interval * (limits->wrong_try_burst - 1);
}

// A new code for a spent budget. The pace goes on: a new code must not hand out a new burst.
void start_new_code(ShareSession* session) {
  WrongKeyTries* tries = &session->wrong_keys;
  char old_key[RECEIVE_KEY_SIZE];
  // Copied before the redraw replaces it. If the redraw fails the counts stay, so the next wrong
  // code of that kind tries again.
  memcpy(old_key, session->receive_key, sizeof old_key);
  if (session_redraw_code(session) != 0) return;
  const int64_t tries_until = tries->tries_until;
  // This also forgets the known peers: each has to bring the new key to be known again.
  memset(tries, 0, sizeof *tries);
  tries->tries_until = tries_until;
  memcpy(tries->old_key, old_key, sizeof old_key);
}

enum CodeKind { CODE_KEY, CODE_PIN };

KeyCheck check_code(ShareSession* session, uint32_t peer, CodeKind kind, const char* given, size_t len, int64_t now) {
  WrongKeyTries* tries = &session->wrong_keys;
  const ServerLimits* limits = &session->limits;
  const bool known = trusted(tries, peer);
  // A known peer takes no slot, so it has no count of its own, but its wrong codes still use up
  // the pace and the budget.
  const int slot = known ? -1 : slot_of(tries, peer);
  if (slot >= 0 && tries->wrong[slot] >= WRONG_KEYS_ALLOWED) return KEY_REFUSED;
  if (!known && slowed(tries, limits, now)) return KEY_SLOWED;
  const char* expected = kind == CODE_KEY ? session->receive_key : session->pin;
  if (same_code(expected, given, len)) {
    // A right PIN does not make the peer known; the key it is then redirected to does.
    if (kind == CODE_KEY) trust(tries, peer);
    return KEY_RIGHT;
  }
  if (kind == CODE_KEY && same_code(tries->old_key, given, len)) return KEY_OLD;
  if (slot >= 0) tries->wrong[slot]++;
  // Counting from now when the pace lies in the past keeps quiet time from saving up more than one
  // burst.
  tries->tries_until = (tries->tries_until > now ? tries->tries_until : now) + limits->wrong_try_interval_ms;
  int32_t* spent = kind == CODE_KEY ? &tries->wrong_keys : &tries->wrong_pins;
  const int32_t budget = kind == CODE_KEY ? limits->wrong_keys_budget : limits->wrong_pins_budget;
  if (++*spent >= budget) start_new_code(session);
  return KEY_WRONG;
}
}  // namespace

// "/r/abc/dl/3" gives the key "abc" and the rest "/dl/3"; "/r/" gives an empty key and still
// returns true. Both point into target, and on false the outputs are left unset.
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

KeyCheck check_receive_key(ShareSession* session, uint32_t peer, const char* key, size_t key_len, int64_t now_ms) {
  return check_code(session, peer, CODE_KEY, key, key_len, now_ms);
}

KeyCheck check_pin(ShareSession* session, uint32_t peer, const char* pin, size_t pin_len, int64_t now_ms) {
  return check_code(session, peer, CODE_PIN, pin, pin_len, now_ms);
}
