#include <gtest/gtest.h>

#include "server/rate_meter.h"

TEST(RateMeter, RateOverTheLastTwoSeconds) {
  struct Step {
    int64_t now, bytes, rate;
  } steps[] = {
      {1000, 0, 0},              // one sample: no rate yet
      {1100, 500000, 0},         // too soon for a new sample
      {1250, 1000000, 4000000},  // 1 MB in 250 ms
      {1500, 2000000, 4000000},
      {3000, 2000000, 1000000},  // a pause: 2 MB over 2 s
      {5000, 2000000, 0},        // samples older than two seconds no longer count: nothing moved
      {5250, 3000000, 4000000},  // moving again
  };
  RateMeter meter;
  rate_meter_clear(&meter);
  for (const Step& s : steps) EXPECT_EQ(rate_meter_update(&meter, s.now, s.bytes), s.rate) << s.now;
}
