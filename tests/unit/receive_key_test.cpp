// The wrong keys each address may try: however many addresses a stranger has and however they
// take turns, none tries more than the allowance, and one that was refused stays refused.
#include <gtest/gtest.h>
#include <string.h>

#include "server/receive_key.h"

namespace {
const char KEY[] = "t2est3key4";
const char WRONG[] = "a2345678bc";

struct KeySession {
  ShareSession session;
  KeySession() {
    session_clear(&session);
    memcpy(session.receive_key, KEY, sizeof KEY);
  }
  KeyCheck check(uint32_t peer, const char* key) { return check_receive_key(&session, peer, key, strlen(key)); }
  // Wrong keys until the peer is refused; how many were answered as merely wrong.
  int guesses_before_refusal(uint32_t peer) {
    int wrong = 0;
    for (int i = 0; i < 1000 && check(peer, WRONG) == KEY_WRONG; i++) wrong++;
    return wrong;
  }
};

const uint32_t FIRST_ADDRESS = 0x0A000001;  // 10.0.0.1
}  // namespace

TEST(ReceiveKey, EachAddressIsRefusedAfterItsWrongKeys) {
  KeySession s;
  EXPECT_EQ(s.check(FIRST_ADDRESS, KEY), KEY_RIGHT);
  EXPECT_EQ(s.guesses_before_refusal(FIRST_ADDRESS + 1), WRONG_KEYS_ALLOWED - 1);
  EXPECT_EQ(s.check(FIRST_ADDRESS + 1, KEY), KEY_REFUSED) << "the right key after the last wrong one";
  EXPECT_EQ(s.check(FIRST_ADDRESS, KEY), KEY_RIGHT) << "another address paid for it";
  // Four wrong and then the right one is still a phone that mistyped.
  for (int i = 0; i < WRONG_KEYS_ALLOWED - 1; i++) EXPECT_EQ(s.check(FIRST_ADDRESS + 2, WRONG), KEY_WRONG);
  EXPECT_EQ(s.check(FIRST_ADDRESS + 2, KEY), KEY_RIGHT);
  EXPECT_EQ(s.check(FIRST_ADDRESS + 2, ""), KEY_REFUSED);
}

// A stranger with more addresses than the table tracks: each tracked address gets its
// allowance and no more, in whatever order they come, the refused stay refused, and an address
// the full table cannot count gets no try at all, not even the right key. A phone that used the
// key before the table filled keeps it.
TEST(ReceiveKey, ManyAddressesTakingTurnsGetNoMoreThanTheirAllowance) {
  const int ADDRESSES = 3 * KEY_TRY_PEERS;
  for (bool in_turns : {false, true}) {
    KeySession s;
    const uint32_t phone = FIRST_ADDRESS + ADDRESSES;
    EXPECT_EQ(s.check(phone, KEY), KEY_RIGHT);
    int answered_wrong = 0;
    if (in_turns) {
      // Round after round, every address one wrong key.
      for (int round = 0; round < 2 * WRONG_KEYS_ALLOWED; round++)
        for (int a = 0; a < ADDRESSES; a++) answered_wrong += s.check(FIRST_ADDRESS + a, WRONG) == KEY_WRONG;
    } else {
      for (int a = 0; a < ADDRESSES; a++) answered_wrong += s.guesses_before_refusal(FIRST_ADDRESS + a);
    }
    // The phone holds one of the tracked places.
    EXPECT_EQ(answered_wrong, (KEY_TRY_PEERS - 1) * (WRONG_KEYS_ALLOWED - 1)) << "in turns: " << in_turns;
    for (int a = 0; a < ADDRESSES; a++) EXPECT_EQ(s.check(FIRST_ADDRESS + a, KEY), KEY_REFUSED) << a;
    EXPECT_EQ(s.check(FIRST_ADDRESS + ADDRESSES + 1, KEY), KEY_REFUSED) << "an untracked address with the right key";
    EXPECT_EQ(s.check(phone, KEY), KEY_RIGHT) << "in turns: " << in_turns;
  }
}

// Two addresses alone, alternating, with a table all but full: neither pushes the other out.
TEST(ReceiveKey, TwoAddressesAlternatingDoNotPushEachOtherOut) {
  KeySession s;
  for (int a = 0; a < KEY_TRY_PEERS - 2; a++) EXPECT_EQ(s.check(FIRST_ADDRESS + a, KEY), KEY_RIGHT);
  const uint32_t one = FIRST_ADDRESS + KEY_TRY_PEERS, other = one + 1;
  int wrong = 0;
  for (int i = 0; i < 1000; i++) wrong += s.check(i % 2 ? one : other, WRONG) == KEY_WRONG;
  EXPECT_EQ(wrong, 2 * (WRONG_KEYS_ALLOWED - 1));
  EXPECT_EQ(s.check(one, KEY), KEY_REFUSED);
  EXPECT_EQ(s.check(other, KEY), KEY_REFUSED);
}
