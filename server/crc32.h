// CRC-32 as ZIP and gzip use it (reflected polynomial 0xEDB88320), for the archive's members.
// Pure functions: any thread.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The CRC of the bytes before these (0 for none) continued over `data[0, n)`, the way
// crc32_way() says.
uint32_t crc32_update(uint32_t crc, const void* data, size_t n);
// The same by the table alone, for tests that hold the fast way to it.
uint32_t crc32_update_by_table(uint32_t crc, const void* data, size_t n);

// How crc32_update works, slowest first: slicing by eight through a table; folding 64 bytes a
// step with carry-less multiplication (PCLMULQDQ and SSE4.1); the same folding 256 bytes a step
// on 512-bit registers (VPCLMULQDQ and AVX-512, where the system keeps those registers). The
// processor is asked once, at run time, so that one build serves every x86-64 processor; any
// other takes the table.
enum Crc32Way { CRC32_TABLE, CRC32_FOLDING, CRC32_FOLDING_WIDE };
Crc32Way crc32_way();
// Holds crc32_update to at most that way (CRC32_TABLE: the table alone), for tests of each way
// on a processor that has a faster one; CRC32_FOLDING_WIDE lets it take the best again. Any
// thread; takes effect on the next call.
void crc32_hold_to(Crc32Way most);
// The CRC of A followed by B, from the CRC of A, the CRC of B and B's length: a resumed archive
// joins the CRC of what it skipped to that of what it streams.
uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, int64_t length_b);
