#include "core/coverage.h"

namespace {
void start_afresh(FileCoverage* pair) {
  pair->handed_prefix = 0;
  pair->span_count = 0;
}

// The pair for this peer's file as it stands now: found, renewed when the file changed, or made
// in a free slot or the one used longest ago.
FileCoverage* pair_for(ReceivedCoverage* coverage, uint32_t peer, int file_index, int64_t size, int64_t mtime) {
  FileCoverage* found = nullptr;
  FileCoverage* oldest = &coverage->pairs[0];
  for (FileCoverage& pair : coverage->pairs) {
    if (pair.file_index == file_index && pair.peer == peer) found = &pair;
    if (pair.file_index < 0 || (oldest->file_index >= 0 && pair.used < oldest->used)) oldest = &pair;
  }
  if (!found) {
    found = oldest;
    found->peer = peer;
    found->file_index = file_index;
    found->size = -1;
  }
  if (found->size != size || found->mtime != mtime) {
    found->size = size;
    found->mtime = mtime;
    start_afresh(found);
  }
  found->used = ++coverage->uses;
  return found;
}

int shortest_of(const ByteSpan* spans, int count) {
  int shortest = 0;
  for (int i = 1; i < count; i++)
    if (spans[i].end - spans[i].first < spans[shortest].end - spans[shortest].first) shortest = i;
  return shortest;
}

// Merges [first, end) into the spans, which stay apart (not even touching) and in order.
void add_span(FileCoverage* pair, int64_t first, int64_t end) {
  if (end <= first) return;
  ByteSpan kept[COVERAGE_SPANS + 1];
  int count = 0, i = 0;
  for (; i < pair->span_count && pair->spans[i].end < first; i++) kept[count++] = pair->spans[i];
  ByteSpan merged = {first, end};
  for (; i < pair->span_count && pair->spans[i].first <= end; i++) {
    if (pair->spans[i].first < merged.first) merged.first = pair->spans[i].first;
    if (pair->spans[i].end > merged.end) merged.end = pair->spans[i].end;
  }
  kept[count++] = merged;
  for (; i < pair->span_count; i++) kept[count++] = pair->spans[i];
  const int forgotten = count > COVERAGE_SPANS ? shortest_of(kept, count) : -1;
  pair->span_count = 0;
  for (int k = 0; k < count; k++)
    if (k != forgotten) pair->spans[pair->span_count++] = kept[k];
}

// A download that starts past the first byte and runs to the last is how a browser resumes.
bool is_resume(int64_t size, int64_t first, int64_t length) { return first > 0 && first + length == size; }

bool covers_whole_file(const FileCoverage* pair) {
  if (pair->size == 0) return true;
  return pair->span_count == 1 && pair->spans[0].first == 0 && pair->spans[0].end >= pair->size;
}
}  // namespace

void coverage_clear(ReceivedCoverage* coverage) {
  for (FileCoverage& pair : coverage->pairs) {
    pair.file_index = -1;
    pair.used = 0;
    pair.span_count = 0;
  }
  coverage->uses = 0;
}

void coverage_begin(ReceivedCoverage* coverage, uint32_t peer, int file_index, int64_t size, int64_t mtime,
                    int64_t first, int64_t length) {
  FileCoverage* pair = pair_for(coverage, peer, file_index, size, mtime);
  if (is_resume(size, first, length)) add_span(pair, 0, first < pair->handed_prefix ? first : pair->handed_prefix);
}

bool coverage_end(ReceivedCoverage* coverage, uint32_t peer, int file_index, int64_t size, int64_t mtime, int64_t first,
                  int64_t length, int64_t reached, bool received) {
  FileCoverage* pair = pair_for(coverage, peer, file_index, size, mtime);
  // A download manager's parts do not take each other on: one of them that reset must not
  // lend its bytes to the part that ends the file.
  const bool takes_on = first == 0 || (is_resume(size, first, length) && first <= pair->handed_prefix);
  if (takes_on && first + reached > pair->handed_prefix) pair->handed_prefix = first + reached;
  if (!received) return false;
  add_span(pair, first, first + reached);
  if (!covers_whole_file(pair)) return false;
  start_afresh(pair);
  return true;
}
