// The send rate over the last two seconds, from a byte counter sampled as time goes by.
#pragma once
#include <stdint.h>

const int RATE_SAMPLE_MS = 250;
const int RATE_WINDOW_MS = 2000;
const int RATE_SAMPLES = RATE_WINDOW_MS / RATE_SAMPLE_MS + 1;  // enough to span the window

struct RateMeter {
  int64_t at[RATE_SAMPLES];     // sample times, ms
  int64_t bytes[RATE_SAMPLES];  // the counter at those times
  int count;                    // samples held
  int newest;                   // slot of the newest
  int64_t rate;                 // bytes per second over the window
};

void rate_meter_clear(RateMeter* meter);
// Takes a sample of the counter at `now` once RATE_SAMPLE_MS have passed since the last one,
// and returns the rate in bytes per second between the oldest sample inside the last
// RATE_WINDOW_MS and now (0 until two samples exist).
int64_t rate_meter_update(RateMeter* meter, int64_t now, int64_t bytes);
