#include "server/crc32.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FERRY_CRC_CLMUL 1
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

#ifdef FERRY_CRC_CLMUL
// Folds four 128-bit lanes over the data, then one lane, then reduces by Barrett to 32 bits; the
// constants are powers of x modulo the polynomial, bit-reflected. Needs n >= 64 and n % 16 == 0.
__attribute__((target("pclmul,sse2"))) uint32_t clmul_raw(uint32_t c, const unsigned char* p, size_t n) {
  alignas(16) static const uint64_t K1K2[] = {0x0154442bd4ull, 0x01c6e41596ull};
  alignas(16) static const uint64_t K3K4[] = {0x01751997d0ull, 0x00ccaa009eull};
  alignas(16) static const uint64_t K5K0[] = {0x0163cd6124ull, 0};
  alignas(16) static const uint64_t POLY_MU[] = {0x01db710641ull, 0x01f7011641ull};
  __m128i x1 = _mm_loadu_si128((const __m128i*)(p + 0));
  __m128i x2 = _mm_loadu_si128((const __m128i*)(p + 16));
  __m128i x3 = _mm_loadu_si128((const __m128i*)(p + 32));
  __m128i x4 = _mm_loadu_si128((const __m128i*)(p + 48));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)c));
  __m128i k = _mm_load_si128((const __m128i*)K1K2);
  p += 64;
  n -= 64;
  for (; n >= 64; p += 64, n -= 64) {
    __m128i x5 = _mm_clmulepi64_si128(x1, k, 0x00), x6 = _mm_clmulepi64_si128(x2, k, 0x00);
    __m128i x7 = _mm_clmulepi64_si128(x3, k, 0x00), x8 = _mm_clmulepi64_si128(x4, k, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), x5), _mm_loadu_si128((const __m128i*)p));
    x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, k, 0x11), x6), _mm_loadu_si128((const __m128i*)(p + 16)));
    x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, k, 0x11), x7), _mm_loadu_si128((const __m128i*)(p + 32)));
    x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, k, 0x11), x8), _mm_loadu_si128((const __m128i*)(p + 48)));
  }
  k = _mm_load_si128((const __m128i*)K3K4);
  const __m128i* rest[] = {&x2, &x3, &x4};
  for (const __m128i* next : rest) {
    __m128i low = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), *next), low);
  }
  for (; n >= 16; p += 16, n -= 16) {
    __m128i low = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), _mm_loadu_si128((const __m128i*)p)), low);
  }
  // 128 bits to 64, then to 32.
  __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i y = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), y);
  k = _mm_loadl_epi64((const __m128i*)K5K0);
  y = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x00), y);
  k = _mm_load_si128((const __m128i*)POLY_MU);
  y = _mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x10);
  y = _mm_clmulepi64_si128(_mm_and_si128(y, mask), k, 0x00);
  x1 = _mm_xor_si128(x1, y);
  return (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(x1, 4));
}

bool has_clmul() {
  static const bool has = __builtin_cpu_supports("pclmul");
  return has;
}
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

uint32_t crc32_update_by_table(uint32_t crc, const void* data, size_t n) {
  return ~table_raw(~crc, (const unsigned char*)data, n);
}

uint32_t crc32_update(uint32_t crc, const void* data, size_t n) {
  const unsigned char* p = (const unsigned char*)data;
  uint32_t c = ~crc;
#ifdef FERRY_CRC_CLMUL
  if (n >= 64 && has_clmul()) {
    size_t folded = n & ~(size_t)15;
    c = clmul_raw(c, p, folded);
    p += folded;
    n -= folded;
  }
#endif
  return ~table_raw(c, p, n);
}

uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, int64_t length_b) {
  // A shifted by length_b bytes is A times x^(8 * length_b): square-and-multiply over the bits.
  uint32_t power = 1u << 30;  // x^1
  for (int i = 0; i < 3; i++) power = multiply_mod(power, power);
  uint32_t shift = 1u << 31;  // x^0
  for (uint64_t n = (uint64_t)length_b; n != 0; n >>= 1) {
    if (n & 1) shift = multiply_mod(power, shift);
    power = multiply_mod(power, power);
  }
  return multiply_mod(shift, crc_a) ^ crc_b;
}
