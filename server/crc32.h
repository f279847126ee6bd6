// CRC-32 as ZIP and gzip use it (reflected polynomial 0xEDB88320), for the archive's members.
// Pure functions: any thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The CRC of the bytes before these (0 for none) continued over `data[0, n)`. On an x86-64 CPU
// with carry-less multiplication it folds 64 bytes a step; elsewhere it takes a table.
uint32_t crc32_update(uint32_t crc, const void* data, size_t n);
// The same by the table alone, for tests that hold the fast way to it.
uint32_t crc32_update_by_table(uint32_t crc, const void* data, size_t n);
// The CRC of A followed by B, from the CRC of A, the CRC of B and B's length: a resumed archive
// joins the CRC of what it skipped to that of what it streams.
uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, int64_t length_b);
