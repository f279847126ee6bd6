#include "platform/display_language.h"

// The native build runs without a desktop: no display language to follow.
int display_language(char* out, size_t size) {
  if (size > 0) out[0] = '\0';
  return -1;
}
