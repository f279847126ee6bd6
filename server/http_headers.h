// Reading request headers from the received text, without trusting any of it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "server/download.h"

const int HEADER_VALUE_SIZE = 256;

// Finds the header `name` (case-insensitive) among the request's header lines, before the blank
// line, and copies its value without surrounding blanks. False when absent or longer than `size` - 1.
bool find_header(const char* request, const char* name, char* value, size_t size);
// How many header lines named `name` (case-insensitive) the request has before its blank line,
// or -1 when the text ends before a blank line: what follows could still hold more of them.
int count_header(const char* request, const char* name);

// One byte range of a file of `size` bytes from a Range value ("bytes=a-b", "bytes=a-",
// "bytes=-n"). Several ranges, another unit or junk give RANGE_WHOLE; a range that starts at
// or past the end, a zero suffix, or any range of an empty file, RANGE_UNSATISFIABLE.
ByteRange parse_byte_range(const char* value, int64_t size);
