#include "platform/args.h"

#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include "platform/utf16.h"

char** command_line_utf8(int* argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return argv;
  char** utf8 = (char**)calloc((size_t)count + 1, sizeof(char*));
  int kept = 0;
  for (int i = 0; utf8 && i < count; i++) {
    char* arg = wide_to_utf8(wide[i]);
    if (arg) utf8[kept++] = arg;  // an argument that cannot be converted is left out, never null
  }
  LocalFree(wide);
  if (!utf8) return argv;
  *argc = kept;
  return utf8;
}
