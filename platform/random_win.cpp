/*
 * Fills the buffer with one BCryptGenRandom call, refusing lengths beyond its 32-bit count.
 */
#include <windows.h>
#include <bcrypt.h>

#include "platform/random.h"

int random_bytes(unsigned char* out, size_t len) {
  if (len > 0xFFFFFFFFu) return -1;
  NTSTATUS status = BCryptGenRandom(nullptr, out, (ULONG)len, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  return status >= 0 ? 0 : -1;
}
