// The archive's CRC-32 both ways it is worked out, each against a bit-at-a-time reference.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "server/crc32.h"

namespace {
uint32_t bitwise_crc(uint32_t crc, const unsigned char* p, size_t n) {
  uint32_t c = ~crc;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

std::vector<unsigned char> pattern(size_t n) {
  std::vector<unsigned char> bytes(n);
  uint32_t state = 0x9E3779B9u;
  for (size_t i = 0; i < n; i++) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = (unsigned char)(state >> 24);
  }
  return bytes;
}

// Runs the case once each way, as far as this processor has it: each is held to at most its way.
class Crc32Ways : public ::testing::TestWithParam<Crc32Way> {
 protected:
  void SetUp() override { crc32_hold_to(GetParam()); }
  void TearDown() override { crc32_hold_to(CRC32_FOLDING_WIDE); }
};
}  // namespace

TEST(Crc32, KnownValues) {
  struct Case {
    std::vector<unsigned char> bytes;
    uint32_t crc;
  } cases[] = {
      {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0xCBF43926u},
      {{}, 0u},
      {std::vector<unsigned char>(1 << 20, 0), 0xA738EA1Cu},
      {std::vector<unsigned char>(32, 0xFF), 0xFF6CAB0Bu},
  };
  for (Crc32Way way : {CRC32_TABLE, CRC32_FOLDING, CRC32_FOLDING_WIDE}) {
    crc32_hold_to(way);
    for (const Case& c : cases)
      EXPECT_EQ(crc32_update(0, c.bytes.data(), c.bytes.size()), c.crc) << c.bytes.size() << " way " << way;
  }
  crc32_hold_to(CRC32_FOLDING_WIDE);
}

TEST(Crc32, AHeldWayStaysUntilReleased) {
  crc32_hold_to(CRC32_TABLE);
  EXPECT_EQ(crc32_way(), CRC32_TABLE);
  crc32_hold_to(CRC32_FOLDING);
  const Crc32Way folding = crc32_way();
  crc32_hold_to(CRC32_FOLDING_WIDE);
  const Crc32Way best = crc32_way();
  EXPECT_GE(best, folding);
#if defined(__x86_64__)
  // Every x86-64 processor of the last decade multiplies without carries; one that does not
  // says so here rather than passing silently on the table.
  EXPECT_EQ(folding, CRC32_FOLDING) << "this processor has no carry-less multiplication";
#endif
  RecordProperty("best_way", best);  // which ways this machine's run really covered
}

TEST_P(Crc32Ways, EveryLengthAndAlignmentAgreesWithTheReference) {
  const size_t MOST = 600, ALIGNMENTS = 16;  // past two of the widest steps, 512 bytes
  const std::vector<unsigned char> bytes = pattern(MOST + ALIGNMENTS);
  for (size_t start = 0; start < ALIGNMENTS; start++)
    for (size_t n = 0; n <= MOST; n++)
      ASSERT_EQ(crc32_update(0x12345678u, bytes.data() + start, n), bitwise_crc(0x12345678u, bytes.data() + start, n))
          << n << " bytes from " << start;
}

// The table, held to the reference above, stands in for it on long buffers: a megabyte a bit at a
// time is slow under the sanitizers.
TEST_P(Crc32Ways, LongBuffersAgreeWithTheTable) {
  const std::vector<unsigned char> bytes = pattern((1 << 20) + 128);
  for (size_t n : {(size_t)(1 << 20), (size_t)(1 << 20) + 13, (size_t)3 * 65536 + 7, (size_t)65536 * 16 + 63})
    for (size_t start : {0, 1, 8, 15})
      EXPECT_EQ(crc32_update(0, bytes.data() + start, n), crc32_update_by_table(0, bytes.data() + start, n))
          << n << " bytes from " << start;
}

TEST_P(Crc32Ways, ChainedUpdatesMatchOneCall) {
  const std::vector<unsigned char> bytes = pattern(300000);
  const uint32_t whole = bitwise_crc(0, bytes.data(), bytes.size());
  // Steps as the archive takes them (16 and 64 KiB reads), and ones that leave every kind of
  // remainder of each way's stride.
  for (size_t step : {1, 15, 63, 64, 65, 255, 256, 257, 1000, 16384, 65536}) {
    uint32_t crc = 0;
    for (size_t at = 0; at < bytes.size(); at += step)
      crc = crc32_update(crc, bytes.data() + at, step < bytes.size() - at ? step : bytes.size() - at);
    EXPECT_EQ(crc, whole) << "steps of " << step;
  }
}

std::string way_name(const ::testing::TestParamInfo<Crc32Way>& info) {
  const char* const NAMES[] = {"Table", "Folding", "FoldingWide"};
  return NAMES[info.param];
}
INSTANTIATE_TEST_SUITE_P(EachWay, Crc32Ways, ::testing::Values(CRC32_TABLE, CRC32_FOLDING, CRC32_FOLDING_WIDE),
                         way_name);
