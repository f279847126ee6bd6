// What a phone has of a file, gathered over its downloads: whole only when every byte came.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/coverage.h"

namespace {
const uint32_t PHONE = 0xC0A80128;
const int64_t SIZE = 1000, MTIME = 1700000000;

struct Received {
  int64_t first, end;
};

// Received stretches in order; the index of the one after which the file was whole, or -1.
int whole_after(ReceivedCoverage* coverage, const std::vector<Received>& stretches) {
  for (size_t i = 0; i < stretches.size(); i++) {
    const Received& r = stretches[i];
    if (coverage_end(coverage, PHONE, 0, SIZE, MTIME, r.first, r.end - r.first, r.end - r.first, true)) return (int)i;
  }
  return -1;
}
}  // namespace

TEST(Coverage, TheFileIsWholeWhenTheLastGapIsFilled) {
  struct Case {
    const char* name;
    std::vector<Received> stretches;
    int whole_after;
  } cases[] = {
      {"one whole", {{0, SIZE}}, 0},
      {"overlapping, out of order", {{500, SIZE}, {100, 600}, {0, 200}}, 2},
      {"touching", {{0, 400}, {400, 700}, {700, SIZE}}, 2},
      {"a byte missing", {{0, 499}, {500, SIZE}}, -1},
      {"the gap filled at last", {{0, 499}, {500, SIZE}, {499, 500}}, 2},
  };
  for (const Case& k : cases) {
    auto coverage = std::make_unique<ReceivedCoverage>();
    coverage_clear(coverage.get());
    EXPECT_EQ(whole_after(coverage.get(), k.stretches), k.whole_after) << k.name;
  }
}

// Past COVERAGE_SPANS separate stretches the shortest is forgotten: the file may then be whole
// later than it was, never sooner.
TEST(Coverage, StretchesPastTheLimitDelayAWholeFileButNeverMakeOne) {
  auto coverage = std::make_unique<ReceivedCoverage>();
  coverage_clear(coverage.get());
  std::vector<Received> apart, gaps;
  const int64_t STEP = SIZE / (COVERAGE_SPANS + 4);
  for (int64_t at = 0; at + STEP <= SIZE; at += STEP) {
    apart.push_back({at, at + STEP - 1});
    gaps.push_back({at + STEP - 1, at + STEP});
  }
  EXPECT_EQ(whole_after(coverage.get(), apart), -1);
  EXPECT_EQ(whole_after(coverage.get(), gaps), -1) << "whole although stretches were forgotten";
  EXPECT_EQ(whole_after(coverage.get(), {{0, SIZE}}), 0);
}
