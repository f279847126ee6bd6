/*
 * Fills the buffer from getrandom, looping because one call may deliver fewer bytes than asked.
 */
#include <errno.h>
#include <sys/random.h>

#include "platform/random.h"

int random_bytes(unsigned char* out, size_t len) {
  while (len > 0) {
    ssize_t got = getrandom(out, len, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    out += got;
    len -= (size_t)got;
  }
  return 0;
}
