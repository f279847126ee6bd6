// "%XX" escapes, as URLs and file URIs carry bytes.
#pragma once
#include <stddef.h>

// The byte the escape at `at` stands for ("%" and two hex digits in either case), or -1 when
// the `available` bytes from `at` do not start one.
int percent_escape_at(const char* at, size_t available);
