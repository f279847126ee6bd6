// Systems other than Windows make no thumbnails: the page shows none.
#include "platform/thumbnail.h"

bool thumbnail_maker_exists() { return false; }

void* thumbnail_maker_open() { return nullptr; }

bool thumbnail_maker_reads(void*, const char*) { return false; }

int thumbnail_make(void*, const char*, int, unsigned char**, size_t*) { return -1; }

void thumbnail_maker_close(void*) {}
