// Sizes and speeds in the language's words, as the window's list and status line and the page
// show them.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "core/byte_size.h"

namespace {
const size_t SIZE_TEXT_SIZE = 64;

using Writer = void (*)(TextOut*, int64_t, const UiText*);

std::string written(Writer write, int64_t bytes, const UiText* text, size_t cap = SIZE_TEXT_SIZE) {
  char buf[SIZE_TEXT_SIZE];
  TextOut out = text_out(buf, cap);
  write(&out, bytes, text);
  return std::string(buf, out.len);
}
}  // namespace

// Sizes from bytes to gigabytes; speeds in kB/s below a megabyte and never in GB/s.
TEST(ByteSize, SizesAndSpeedsReadInDecimalUnitsWithTheLanguagesDecimalMark) {
  struct Case {
    Writer write;
    int64_t bytes;
    const char* es;
    const char* en;
  };
  const Case cases[] = {
      {out_byte_size, -1, "", ""},
      {out_byte_size, 0, "0 B", "0 B"},
      {out_byte_size, 999, "999 B", "999 B"},
      {out_byte_size, 1000, "1 kB", "1 kB"},
      {out_byte_size, 850400, "850 kB", "850 kB"},
      {out_byte_size, 999999, "999 kB", "999 kB"},
      {out_byte_size, 1000000, "1,0 MB", "1.0 MB"},
      {out_byte_size, 12345678, "12,3 MB", "12.3 MB"},
      {out_byte_size, 999999999, "999,9 MB", "999.9 MB"},
      {out_byte_size, 1500000000, "1,5 GB", "1.5 GB"},
      {out_byte_size, INT64_MAX, "9223372036,8 GB", "9223372036.8 GB"},
      {out_speed, -5, "0 kB/s", "0 kB/s"},
      {out_speed, 999, "0 kB/s", "0 kB/s"},
      {out_speed, 999999, "999 kB/s", "999 kB/s"},
      {out_speed, 1000000, "1,0 MB/s", "1.0 MB/s"},
      {out_speed, 1234567890, "1234,5 MB/s", "1234.5 MB/s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(c.write, c.bytes, &TEXT_ES), c.es);
    EXPECT_EQ(written(c.write, c.bytes, &TEXT_EN), c.en);
  }
  EXPECT_EQ(written(out_byte_size, 12345678, &TEXT_EN, 4), "12.");
}
