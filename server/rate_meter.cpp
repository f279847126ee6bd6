/*
 * Keeps samples of a byte counter in a ring and derives the rate from the newest and the oldest
 * still inside the window.
 */
#include "server/rate_meter.h"

void rate_meter_clear(RateMeter* meter) {
  meter->count = 0;
  meter->newest = 0;
  meter->rate = 0;
}

int64_t rate_meter_update(RateMeter* meter, int64_t now, int64_t bytes) {
  if (meter->count > 0 && now - meter->at[meter->newest] < RATE_SAMPLE_MS) return meter->rate;
  meter->newest = meter->count == 0 ? 0 : (meter->newest + 1) % RATE_SAMPLES;
  meter->at[meter->newest] = now;
  meter->bytes[meter->newest] = bytes;
  if (meter->count < RATE_SAMPLES) meter->count++;
  int oldest = meter->newest;
  for (int back = 1; back < meter->count; back++) {
    int slot = (meter->newest + RATE_SAMPLES - back) % RATE_SAMPLES;
    if (now - meter->at[slot] > RATE_WINDOW_MS) break;
    oldest = slot;
  }
  int64_t span = now - meter->at[oldest];
  int64_t moved = bytes - meter->bytes[oldest];
  // 50000 bytes over 500 ms give 50000 * 1000 / 500 = 100000. A lone sample or a counter that fell
  // gives 0.
  meter->rate = span > 0 && moved > 0 ? moved * 1000 / span : 0;
  return meter->rate;
}
