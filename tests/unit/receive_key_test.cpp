// The session's code against guessing: each address's wrong codes, the session's budget of wrong
// keys and PINs for all addresses together, and the pace of wrong codes for everyone, on a fake
// clock. However many addresses a stranger has, a phone with the current code gets in.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "server/receive_key.h"

namespace {
const char KEY[] = "t2est3key4";
const char WRONG[] = "a2345678bc";
const char PIN[] = "204816";

struct KeySession {
  ShareSession session;
  int64_t now = 1000;  // the fake clock
  KeySession() {
    session_clear(&session);
    memcpy(session.receive_key, KEY, sizeof KEY);
    memcpy(session.pin, PIN, sizeof PIN);
  }
  KeyCheck check(uint32_t peer, const char* key) { return check_receive_key(&session, peer, key, strlen(key), now); }
  KeyCheck pin(uint32_t peer, const char* typed) { return check_pin(&session, peer, typed, strlen(typed), now); }
  std::string key() { return session.receive_key; }
  // Wrong keys until the peer is refused, each a pace's interval after the last; how many were
  // answered as merely wrong.
  int guesses_before_refusal(uint32_t peer) {
    int wrong = 0;
    const uint32_t epoch = session.code_epoch.load();
    for (int i = 0; i < 1000 && session.code_epoch.load() == epoch; i++, now += session.limits.wrong_try_interval_ms) {
      const KeyCheck c = check(peer, WRONG);
      if (c != KEY_WRONG) break;
      wrong++;
    }
    return wrong;
  }
};

const uint32_t FIRST_ADDRESS = 0x7F000001;  // 127.0.0.1
}  // namespace

TEST(ReceiveKey, EachAddressIsRefusedAfterItsWrongKeys) {
  KeySession s;
  s.session.limits.wrong_try_interval_ms = 0;  // no pace: each address's own count alone
  EXPECT_EQ(s.check(FIRST_ADDRESS, KEY), KEY_RIGHT);
  EXPECT_EQ(s.guesses_before_refusal(FIRST_ADDRESS + 1), WRONG_KEYS_ALLOWED);
  EXPECT_EQ(s.check(FIRST_ADDRESS + 1, KEY), KEY_REFUSED) << "the right key after the last wrong one";
  EXPECT_EQ(s.check(FIRST_ADDRESS, KEY), KEY_RIGHT) << "another address paid for it";
  // Four wrong and then the right one is still a phone that mistyped.
  for (int i = 0; i < WRONG_KEYS_ALLOWED - 1; i++) EXPECT_EQ(s.check(FIRST_ADDRESS + 2, WRONG), KEY_WRONG);
  EXPECT_EQ(s.check(FIRST_ADDRESS + 2, KEY), KEY_RIGHT);
  // Wrong PINs count against the same address.
  for (int i = 0; i < WRONG_KEYS_ALLOWED; i++) EXPECT_EQ(s.pin(FIRST_ADDRESS + 3, "000000"), KEY_WRONG);
  EXPECT_EQ(s.pin(FIRST_ADDRESS + 3, PIN), KEY_REFUSED);
  EXPECT_EQ(s.pin(FIRST_ADDRESS + 4, PIN), KEY_RIGHT);
}

// More addresses than any table holds, guessing in turns or one after the other: the first line
// refuses each after its allowance, the session's budget ends the code, and a phone from a new
// address (past every table) gets in with the new code at once; the old code opens nothing and
// is not counted against anyone.
TEST(ReceiveKey, ManyAddressesSpendTheBudgetAndTheNewCodeLetsAPhoneIn) {
  const int ADDRESSES = 300;
  for (bool in_turns : {false, true}) {
    KeySession s;
    const uint32_t phone = FIRST_ADDRESS + 5000;
    int wrong = 0;
    if (in_turns) {
      for (int round = 0; round < 2 * WRONG_KEYS_ALLOWED && s.session.code_epoch.load() == 0; round++)
        for (int a = 0; a < ADDRESSES && s.session.code_epoch.load() == 0; a++) {
          wrong += s.check(FIRST_ADDRESS + a, WRONG) == KEY_WRONG;
          s.now += s.session.limits.wrong_try_interval_ms;
        }
    } else {
      for (int a = 0; a < ADDRESSES && s.session.code_epoch.load() == 0; a++)
        wrong += s.guesses_before_refusal(FIRST_ADDRESS + a);
    }
    EXPECT_EQ(s.session.code_epoch.load(), 1u) << "in turns: " << in_turns;
    EXPECT_EQ(wrong, WRONG_KEYS_BUDGET) << "in turns: " << in_turns;
    EXPECT_NE(s.key(), KEY);
    EXPECT_EQ(s.key().size(), (size_t)RECEIVE_KEY_LENGTH);
    EXPECT_NE(std::string(s.session.pin), PIN);
    EXPECT_EQ(s.check(phone, s.key().c_str()), KEY_RIGHT) << "in turns: " << in_turns;
    EXPECT_EQ(s.check(FIRST_ADDRESS, s.key().c_str()), KEY_RIGHT) << "an address that guessed the old code";
    for (int i = 0; i < 2 * WRONG_KEYS_ALLOWED; i++) EXPECT_EQ(s.check(phone + 1, KEY), KEY_OLD);
    EXPECT_EQ(s.check(phone + 1, s.key().c_str()), KEY_RIGHT) << "a page left open is no guesser";
  }
}

// Wrong codes come at the pace for everyone: a burst, then one an interval; what comes meanwhile
// is not looked at (neither counted nor let in), except from an address that used the key.
TEST(ReceiveKey, WrongCodesAreSlowedForEveryoneButThePhonesAlreadyIn) {
  KeySession s;
  const ServerLimits& limits = s.session.limits;
  const uint32_t phone = FIRST_ADDRESS + 1000;
  EXPECT_EQ(s.check(phone, KEY), KEY_RIGHT);
  int address = 0;
  for (int i = 0; i < limits.wrong_try_burst; i++) EXPECT_EQ(s.check(FIRST_ADDRESS + address++, WRONG), KEY_WRONG);
  EXPECT_EQ(s.check(FIRST_ADDRESS + address++, WRONG), KEY_SLOWED);
  EXPECT_EQ(s.pin(FIRST_ADDRESS + address++, "111111"), KEY_SLOWED);
  EXPECT_EQ(s.check(FIRST_ADDRESS + address++, KEY), KEY_SLOWED) << "not even looked at";
  EXPECT_EQ(s.check(phone, KEY), KEY_RIGHT) << "a phone already in is not slowed";
  EXPECT_EQ(s.session.wrong_keys.wrong_keys, limits.wrong_try_burst);
  s.now += limits.wrong_try_interval_ms - 1;
  EXPECT_EQ(s.check(FIRST_ADDRESS + address++, WRONG), KEY_SLOWED);
  s.now += 1;
  EXPECT_EQ(s.check(FIRST_ADDRESS + address++, WRONG), KEY_WRONG);
  EXPECT_EQ(s.check(FIRST_ADDRESS + address++, WRONG), KEY_SLOWED);
  s.now += limits.wrong_try_interval_ms;
  EXPECT_EQ(s.check(FIRST_ADDRESS + address++, KEY), KEY_RIGHT) << "a new phone when the pace allows";

  // A minute of a stranger asking every millisecond from a thousand addresses: no more wrong
  // codes looked at than the pace gives.
  KeySession flood;
  const int64_t start = flood.now;
  int looked_at = 0;
  for (int ms = 0; ms < 60000; ms++, flood.now++)
    looked_at += flood.check(FIRST_ADDRESS + ms % 1000, WRONG) == KEY_WRONG;
  const int64_t most = limits.wrong_try_burst + (flood.now - start) / limits.wrong_try_interval_ms;
  EXPECT_LE(looked_at, most);
  EXPECT_GE(looked_at, most - 1);
}

// Twenty wrong PINs from as many addresses draw a new code: a new PIN and a new key, and the
// window learns of it by code_epoch.
TEST(ReceiveKey, WrongPinsSpendTheirOwnBudget) {
  KeySession s;
  for (int i = 0; i < WRONG_PINS_BUDGET - 1; i++, s.now += s.session.limits.wrong_try_interval_ms)
    EXPECT_EQ(s.pin(FIRST_ADDRESS + i, "999999"), KEY_WRONG);
  EXPECT_EQ(s.session.code_epoch.load(), 0u);
  EXPECT_EQ(s.pin(FIRST_ADDRESS, PIN), KEY_RIGHT);
  EXPECT_EQ(s.pin(FIRST_ADDRESS + 100, "999999"), KEY_WRONG);
  EXPECT_EQ(s.session.code_epoch.load(), 1u);
  EXPECT_EQ(strlen(s.session.pin), (size_t)PIN_LENGTH);
  for (const char* c = s.session.pin; *c; c++) EXPECT_TRUE(*c >= '0' && *c <= '9') << s.session.pin;
  EXPECT_EQ(s.pin(FIRST_ADDRESS + 100, PIN), std::string(s.session.pin) == PIN ? KEY_RIGHT : KEY_WRONG);
  EXPECT_NE(s.key(), KEY);
  EXPECT_EQ(s.check(FIRST_ADDRESS + 100, s.key().c_str()), KEY_RIGHT);
}
