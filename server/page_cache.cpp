/*
 * Answers a request for the page from a small fixed table of finished answers, building one only
 * when no entry has the same key. page_key_of gathers the inputs, found() compares them, and
 * room() gives up the least recently used slot. The table keeps its own heap text and hands out
 * copies, so callers may free what they get while the entry lives on.
 */
#include "server/page_cache.h"

#include <stdlib.h>
#include <string.h>

#include "platform/files.h"
#include "server/index_page.h"
#include "server/thumbs.h"

namespace {
char* copy_of(const KeptPage* kept, size_t* len) {
  // One byte more than the length, for the NUL that is kept with the answer.
  char* copy = (char*)malloc(kept->length + 1);
  if (!copy) return nullptr;
  memcpy(copy, kept->answer, kept->length + 1);
  *len = kept->length;
  return copy;
}

KeptPage* found(PageCache* cache, const PageKey* key) {
  for (KeptPage& kept : cache->pages)
    if (kept.used && memcmp(&kept.key, key, sizeof *key) == 0) return &kept;
  return nullptr;
}

KeptPage* room(PageCache* cache) {
  KeptPage* oldest = &cache->pages[0];
  for (KeptPage& kept : cache->pages) {
    if (!kept.used) return &kept;
    // The clock ticks once a lookup, so the smallest value is the longest unused.
    if (kept.last_used < oldest->last_used) oldest = &kept;
  }
  free(oldest->answer);
  oldest->used = false;
  oldest->answer = nullptr;
  return oldest;
}
}  // namespace

PageCache* page_cache_make() { return (PageCache*)calloc(1, sizeof(PageCache)); }

void page_cache_free(PageCache* cache) {
  if (!cache) return;
  for (KeptPage& kept : cache->pages) free(kept.answer);
  free(cache);
}

void page_key_of(PageKey* key, const ShareSession* session, const UiText* text, bool keyed, bool chromium) {
  memset(key, 0, sizeof *key);  // the padding too: keys are compared as bytes
  key->list_version = session->list_version.load();
  key->text = text;
  key->chromium = chromium;
  key->keyed = keyed;
  key->receiving = session->receiving.load() != 0;
  key->code_epoch = session->code_epoch.load();
  key->private_share = session->private_share.load() != 0;
  key->pc_text = message_shelf_newest(&session->messages, MESSAGE_TO_PHONE);
  const int listed = session->file_count.load();
  // One bit an entry: MAX_FILES must not pass 32, the width of the field.
  for (int i = 0; session->thumbs && i < listed && i < MAX_FILES; i++)
    if (thumbs_offered(session->thumbs, session->files[i])) key->thumbnails |= 1u << i;
  const char* path = page_template_path();
  if (!path || !file_write_stamp(path, &key->template_size, &key->template_written))
    key->template_size = key->template_written = -1;
}

char* page_cache_answer(PageCache* cache, const ShareSession* session, const UiText* text, bool keyed, bool chromium,
                        size_t* len) {
  PageKey key;
  page_key_of(&key, session, text, keyed, chromium);
  cache->clock++;
  KeptPage* kept = found(cache, &key);
  if (kept) {
    kept->last_used = cache->clock;
    return copy_of(kept, len);
  }
  size_t length = 0;
  char* answer = build_index_answer(session, text, keyed, chromium, &length);
  cache->builds++;
  if (!answer) return nullptr;
  PageKey after;
  // Taken again because the session may change during the build; an answer mixing old and new
  // inputs must not be stored under either key.
  page_key_of(&after, session, text, keyed, chromium);
  // Built in the page's full room: kept at its own length.
  char* trimmed = memcmp(&key, &after, sizeof key) == 0 ? (char*)realloc(answer, length + 1) : nullptr;
  // A failed realloc leaves the first block valid, so the page is still served, just not kept.
  if (!trimmed) {
    *len = length;
    return answer;
  }
  kept = room(cache);
  *kept = {true, key, trimmed, length, cache->clock};
  return copy_of(kept, len);
}
