#include "server/crc32.h"

#include <atomic>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define FERRY_CRC_FOLDING 1
#endif

namespace {
const uint32_t POLY = 0xEDB88320u;
const int SLICES = 8;

struct CrcTables {
  uint32_t t[SLICES][256];
};

CrcTables make_tables() {
  CrcTables tables = {};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ POLY : c >> 1;
    tables.t[0][i] = c;
  }
  for (int s = 1; s < SLICES; s++)
    for (int i = 0; i < 256; i++) tables.t[s][i] = (tables.t[s - 1][i] >> 8) ^ tables.t[0][tables.t[s - 1][i] & 0xFF];
  return tables;
}

const CrcTables& tables() {
  static const CrcTables made = make_tables();
  return made;
}

// Slicing by eight on the inverted register.
uint32_t table_raw(uint32_t c, const unsigned char* p, size_t n) {
  const CrcTables& k = tables();
  for (; n >= 8; p += 8, n -= 8) {
    uint32_t lo = c ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
    uint32_t hi = (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
    c = k.t[7][lo & 0xFF] ^ k.t[6][(lo >> 8) & 0xFF] ^ k.t[5][(lo >> 16) & 0xFF] ^ k.t[4][lo >> 24] ^
        k.t[3][hi & 0xFF] ^ k.t[2][(hi >> 8) & 0xFF] ^ k.t[1][(hi >> 16) & 0xFF] ^ k.t[0][hi >> 24];
  }
  for (; n > 0; p++, n--) c = (c >> 8) ^ k.t[0][(c ^ *p) & 0xFF];
  return c;
}

// x^n modulo the polynomial, bit-reflected as the CRC register holds a remainder (x^0 is the top
// bit): the one source of every folding constant, worked out by the compiler.
constexpr uint32_t x_power(int n) {
  uint32_t v = 0x80000000u;
  for (int i = 0; i < n; i++) v = v & 1 ? (v >> 1) ^ POLY : v >> 1;
  return v;
}

std::atomic<int> held_to{CRC32_FOLDING_WIDE};

#ifdef FERRY_CRC_FOLDING
// Folding. Sixteen bytes loaded little-endian are a polynomial of degree 127 whose first bit is
// the top coefficient; its first eight bytes are H(x) x^64 and its last eight L(x). Moving the
// block `bits` further on multiplies it by x^bits, and modulo the polynomial H x^(bits+64) + L
// x^bits is H k_lo + L k_hi for 32-bit remainders: a carry-less product of two reflected 64-bit
// values reads one degree short, and a 32-bit remainder sits in the 64-bit lane's top half, so
// k_lo is x^(bits+31) and k_hi is x^(bits-33). The product then has the block's width and is
// added to the bytes found `bits` further on.
struct FoldKeys {
  alignas(16) uint64_t k[2];
};
constexpr FoldKeys fold_keys(int bits) { return {{x_power(bits + 31), x_power(bits - 33)}}; }

const int LANES = 4;  // blocks in flight, so that each multiplication's latency hides behind the others
const int BLOCK = 16;
const int STRIDE = LANES * BLOCK;
constexpr FoldKeys ACROSS_LANES = fold_keys(STRIDE * 8);
constexpr FoldKeys ONE_BLOCK = fold_keys(BLOCK * 8);

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i block, __m128i keys, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(block, keys, 0x00);
  const __m128i high = _mm_clmulepi64_si128(block, keys, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// n >= STRIDE and a multiple of BLOCK. The register goes into the first four bytes; what is left
// at the end is one block, whose CRC from a zero register is that of everything before it.
__attribute__((target("pclmul,sse4.1"))) uint32_t folding_raw(uint32_t c, const unsigned char* p, size_t n) {
  __m128i x[LANES];
  for (int i = 0; i < LANES; i++) x[i] = _mm_loadu_si128((const __m128i*)(p + i * BLOCK));
  x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128((int)c));
  p += STRIDE;
  n -= STRIDE;
  __m128i keys = _mm_load_si128((const __m128i*)ACROSS_LANES.k);
  for (; n >= (size_t)STRIDE; p += STRIDE, n -= STRIDE)
    for (int i = 0; i < LANES; i++) x[i] = fold(x[i], keys, _mm_loadu_si128((const __m128i*)(p + i * BLOCK)));
  keys = _mm_load_si128((const __m128i*)ONE_BLOCK.k);
  __m128i all = x[0];
  for (int i = 1; i < LANES; i++) all = fold(all, keys, x[i]);
  for (; n >= (size_t)BLOCK; p += BLOCK, n -= BLOCK) all = fold(all, keys, _mm_loadu_si128((const __m128i*)p));
  alignas(16) unsigned char last[BLOCK];
  _mm_store_si128((__m128i*)last, all);
  return table_raw(0, last, BLOCK);
}

// The same four lanes, each a 64-byte register of four blocks: 256 bytes a step. Each 128-bit
// part of a register multiplies as its own block, so the keys are the 16-byte ones repeated. The
// last register's four blocks are folded into one and finished as above. n >= WIDE_STRIDE and a
// multiple of BLOCK.
const int WIDE = 64;
const int WIDE_STRIDE = LANES * WIDE;
struct WideKeys {
  alignas(64) uint64_t k[8];
};
constexpr WideKeys wide_keys(int bits) {
  const FoldKeys one = fold_keys(bits);
  return {{one.k[0], one.k[1], one.k[0], one.k[1], one.k[0], one.k[1], one.k[0], one.k[1]}};
}
constexpr WideKeys ACROSS_WIDE_LANES = wide_keys(WIDE_STRIDE * 8);
constexpr WideKeys ONE_WIDE = wide_keys(WIDE * 8);

__attribute__((target("vpclmulqdq,avx512f"))) inline __m512i fold_wide(__m512i block, __m512i keys, __m512i next) {
  const __m512i low = _mm512_clmulepi64_epi128(block, keys, 0x00);
  const __m512i high = _mm512_clmulepi64_epi128(block, keys, 0x11);
  return _mm512_ternarylogic_epi64(low, high, next, 0x96);  // low ^ high ^ next
}

__attribute__((target("vpclmulqdq,avx512f,pclmul,sse4.1"))) uint32_t wide_raw(uint32_t c, const unsigned char* p,
                                                                              size_t n) {
  __m512i x[LANES];
  for (int i = 0; i < LANES; i++) x[i] = _mm512_loadu_si512((const void*)(p + i * WIDE));
  x[0] = _mm512_xor_si512(x[0], _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, (int)c));
  p += WIDE_STRIDE;
  n -= WIDE_STRIDE;
  __m512i keys = _mm512_load_si512((const void*)ACROSS_WIDE_LANES.k);
  for (; n >= (size_t)WIDE_STRIDE; p += WIDE_STRIDE, n -= WIDE_STRIDE)
    for (int i = 0; i < LANES; i++) x[i] = fold_wide(x[i], keys, _mm512_loadu_si512((const void*)(p + i * WIDE)));
  keys = _mm512_load_si512((const void*)ONE_WIDE.k);
  __m512i all = x[0];
  for (int i = 1; i < LANES; i++) all = fold_wide(all, keys, x[i]);
  for (; n >= (size_t)WIDE; p += WIDE, n -= WIDE) all = fold_wide(all, keys, _mm512_loadu_si512((const void*)p));
  // Through memory, unaligned: mingw's compiler does not align the stack for wide registers.
  unsigned char blocks[WIDE];
  _mm512_storeu_si512((void*)blocks, all);
  const __m128i block_keys = _mm_load_si128((const __m128i*)ONE_BLOCK.k);
  __m128i one = _mm_loadu_si128((const __m128i*)blocks);
  for (int i = 1; i < WIDE / BLOCK; i++)
    one = fold(one, block_keys, _mm_loadu_si128((const __m128i*)(blocks + i * BLOCK)));
  for (; n >= (size_t)BLOCK; p += BLOCK, n -= BLOCK) one = fold(one, block_keys, _mm_loadu_si128((const __m128i*)p));
  alignas(16) unsigned char last[BLOCK];
  _mm_store_si128((__m128i*)last, one);
  return table_raw(0, last, BLOCK);
}

// The best way the processor has, asked once: carry-less multiplication and SSE4.1, then the
// same on 512-bit registers, which also needs the system to keep those registers (XCR0).
Crc32Way best_way() {
  static const Crc32Way best = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_PCLMUL) || !(c & bit_SSE4_1)) return CRC32_TABLE;
    if (!(c & bit_OSXSAVE)) return CRC32_FOLDING;
    unsigned xcr0_low = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    const unsigned SSE_AVX_AND_512_STATE = 0xE6;
    if ((xcr0_low & SSE_AVX_AND_512_STATE) != SSE_AVX_AND_512_STATE) return CRC32_FOLDING;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & bit_AVX512F) || !(c & bit_VPCLMULQDQ)) return CRC32_FOLDING;
    return CRC32_FOLDING_WIDE;
  }();
  return best;
}
#else
Crc32Way best_way() { return CRC32_TABLE; }
#endif

// a(x) * b(x) modulo the polynomial, both bit-reflected.
uint32_t multiply_mod(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
    if (a & m) product ^= b;
    b = b & 1 ? (b >> 1) ^ POLY : b >> 1;
  }
  return product;
}
}  // namespace

Crc32Way crc32_way() {
  const Crc32Way held = (Crc32Way)held_to.load(std::memory_order_relaxed);
  return best_way() < held ? best_way() : held;
}

void crc32_hold_to(Crc32Way most) { held_to.store(most); }

uint32_t crc32_update_by_table(uint32_t crc, const void* data, size_t n) {
  return ~table_raw(~crc, (const unsigned char*)data, n);
}

uint32_t crc32_update(uint32_t crc, const void* data, size_t n) {
  const unsigned char* p = (const unsigned char*)data;
  uint32_t c = ~crc;
#ifdef FERRY_CRC_FOLDING
  const Crc32Way way = n >= (size_t)STRIDE ? crc32_way() : CRC32_TABLE;
  if (way != CRC32_TABLE) {
    const size_t folded = n & ~(size_t)(BLOCK - 1);
    c = way == CRC32_FOLDING_WIDE && n >= (size_t)WIDE_STRIDE ? wide_raw(c, p, folded) : folding_raw(c, p, folded);
    p += folded;
    n -= folded;
  }
#endif
  return ~table_raw(c, p, n);
}

uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, int64_t length_b) {
  // A shifted by length_b bytes is A times x^(8 * length_b): square-and-multiply over the bits.
  uint32_t power = x_power(8);
  uint32_t shift = x_power(0);
  for (uint64_t n = (uint64_t)length_b; n != 0; n >>= 1) {
    if (n & 1) shift = multiply_mod(power, shift);
    power = multiply_mod(power, power);
  }
  return multiply_mod(shift, crc_a) ^ crc_b;
}
