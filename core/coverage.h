// What each phone has received of each file, over all its ranges and resumes, so that a
// download counts as completed once, when the phone has the whole file. A file is the same
// while its size and modification time (what its ETag is made of) stand. Server thread only.
#pragma once
#include <stdint.h>

// Address and file pairs remembered; past it, the pair used longest ago is forgotten.
const int COVERAGE_PAIRS = 64;
// Separate stretches received per pair (a download manager's parts); past it the shortest is
// forgotten, which can only delay a completion, never invent one.
const int COVERAGE_SPANS = 16;

struct ByteSpan {
  int64_t first;
  int64_t end;  // one past the last byte
};

struct FileCoverage {
  uint32_t peer;
  int32_t file_index;  // -1: the pair is free
  int64_t size;
  int64_t mtime;
  // Bytes [0, handed_prefix) reached the peer's system in a download that began at the start and
  // the resumes that took it on: what a later resume may rightly say it has.
  int64_t handed_prefix;
  int64_t used;  // the table's use count when last touched
  int32_t span_count;
  ByteSpan spans[COVERAGE_SPANS];  // received, apart and in order
};

struct ReceivedCoverage {
  FileCoverage pairs[COVERAGE_PAIRS];
  int64_t uses;
};

// Forgets every pair.
void coverage_clear(ReceivedCoverage* coverage);

// `peer` begins a download of the `length` bytes from `first` of list entry `file_index` (of
// `size` bytes, modified at `mtime`). One that runs from `first` > 0 to the file's end is a
// resume: the phone says it has what comes before, believed as far as this peer was handed it.
void coverage_begin(ReceivedCoverage* coverage, uint32_t peer, int file_index, int64_t size, int64_t mtime,
                    int64_t first, int64_t length);

// That download ended: of its `length` bytes from `first`, `reached` got to the peer's system,
// and `received` tells whether the phone has them (it closed in order after them). True once,
// when the bytes the phone has cover the whole file: the download completed, and the pair
// starts afresh.
bool coverage_end(ReceivedCoverage* coverage, uint32_t peer, int file_index, int64_t size, int64_t mtime, int64_t first,
                  int64_t length, int64_t reached, bool received);
