/*
 * Hands the caller's own argv back, leaving its count untouched.
 */
#include "platform/args.h"

char** command_line_utf8(int* argc, char** argv) {
  (void)argc;
  return argv;
}
