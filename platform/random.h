// Unpredictable bytes from the system's random source (BCryptGenRandom, getrandom).
#pragma once
#include <stddef.h>

// Fills `out` with `len` random bytes. 0 on success, -1 when the source failed (out unusable).
int random_bytes(unsigned char* out, size_t len);
