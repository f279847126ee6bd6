// The command line as UTF-8.
#pragma once

// On Windows the arguments are read again as UTF-16 (GetCommandLineW) and converted, since the
// ANSI argv loses every character outside the code page; elsewhere argv is already UTF-8 and
// is returned as is. The returned array lives until the process ends; argc may change on Windows.
char** command_line_utf8(int* argc, char** argv);
