#include "core/byte_size.h"

namespace {

struct Unit {
  int64_t bytes;
  const char* name;
  bool tenths;  // shown with one decimal
};
const Unit UNITS[] = {{1, "B", false}, {1000, "kB", false}, {1000000, "MB", true}, {1000000000, "GB", true}};
const int UNIT_B = 0, UNIT_KB = 1, UNIT_MB = 2, UNIT_GB = 3;

// `bytes` in the largest unit of UNITS[first, last] it reaches (the first when it reaches none),
// rounded down.
void out_in_units(TextOut* out, int64_t bytes, int first, int last, const char* suffix, const UiText* text) {
  int u = last;
  while (u > first && bytes < UNITS[u].bytes) u--;
  const Unit& unit = UNITS[u];
  if (unit.tenths) {
    const int64_t tenths = bytes / (unit.bytes / 10);
    out_number(out, tenths / 10);
    out_text(out, text->decimal_mark);
    out_number(out, tenths % 10);
  } else {
    out_number(out, bytes / unit.bytes);
  }
  out_text(out, " ");
  out_text(out, unit.name);
  out_text(out, suffix);
}

}  // namespace

void out_byte_size(TextOut* out, int64_t bytes, const UiText* text) {
  if (bytes >= 0) out_in_units(out, bytes, UNIT_B, UNIT_GB, "", text);
}

void out_speed(TextOut* out, int64_t bytes_per_second, const UiText* text) {
  out_in_units(out, bytes_per_second < 0 ? 0 : bytes_per_second, UNIT_KB, UNIT_MB, "/s", text);
}
