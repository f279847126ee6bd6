// The answers to "/" kept whole (header and page), each under everything it was built from, so
// that a page is built once for each list, language and kind of browser and then only copied
// until one of them changes. Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "core/texts.h"

// Answers kept at once: every language, browser kind and key use of one list fits. Each is at
// most PAGE_SIZE (server/index_page.h) and kept at its length: 4.2 MiB at the very most,
// some 9 KiB for 7 files and 17 KiB for 32 with the built-in page.
const int PAGE_CACHE_ENTRIES = 8;

// Everything a page depends on. Cleared whole before it is filled and compared byte for byte,
// so that one more input is one more field here and one more line in page_key_of.
struct PageKey {
  uint32_t list_version;     // the session's list
  const UiText* text;        // the language
  bool chromium;             // the Chrome note
  bool keyed;                // asked with the receiving key: the upload section or the scan-again line
  bool receiving;            // the upload section at all
  uint32_t code_epoch;       // the key a keyed page's links carry, drawn anew when wrong codes spent the budget
  bool private_share;        // a private share's page
  uint32_t pc_text;          // the newest text from the PC
  uint32_t thumbnails;       // bit i: entry i's link shows its thumbnail
  int64_t template_size;     // the template beside the executable; -1 when there is none
  int64_t template_written;  // its write time (platform/files.h), so that an edit shows at once
};

struct KeptPage {
  bool used;
  PageKey key;
  char* answer;  // heap, `length` bytes and a NUL
  size_t length;
  uint64_t last_used;  // the cache's clock when it was last asked for: the oldest makes room
};

struct PageCache {
  KeptPage pages[PAGE_CACHE_ENTRIES];
  uint64_t clock;  // one tick a lookup
  int64_t builds;  // pages built so far, kept or not (for tests)
};

// An empty cache on the heap; null when memory is short.
PageCache* page_cache_make();
// Frees the cache and every page in it; null is nothing.
void page_cache_free(PageCache* cache);
// What the page asked for now would be built from: reads the session's list version, receiving
// switch, newest PC text and thumbnails offered, and the template's size and write time (one
// look at its metadata, so that a changed template shows on the next request).
void page_key_of(PageKey* key, const ShareSession* session, const UiText* text, bool keyed, bool chromium);
// The whole answer to "/" (as build_index_answer) as heap text the caller frees, its length in
// *len: a copy of the kept one when its key matches, else built, kept (the least recently used
// one making room) and copied. A page whose inputs changed while it was built is served but not
// kept. Null when memory is short.
char* page_cache_answer(PageCache* cache, const ShareSession* session, const UiText* text, bool keyed, bool chromium,
                        size_t* len);
