// The pages kept whole: a page is built again when any input it depends on changes, and is
// otherwise a copy of the one kept. The template's part is in template_test.cpp, whose program
// owns the template beside its executable.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "platform/thread.h"
#include "server/page_cache.h"
#include "server/thumbs.h"
#include "test_support.h"

namespace {
// A maker that reads WebP and makes nothing: enough for the page to offer the picture's thumbnail.
int maker_state = 1;
void* fake_open(int, const std::atomic<int>*) { return &maker_state; }
bool fake_reads(void*, const char* extension) { return strcmp(extension, "webp") == 0; }
int fake_make(void*, const char*, int, unsigned char**, size_t*) { return -1; }
void fake_close(void*) {}
const ThumbMaker WEBP_ONLY = {fake_open, fake_reads, fake_make, fake_close};

struct Fixture {
  std::string folder = make_temp_folder("pages");
  ShareSession session;
  PageCache* cache = page_cache_make();
  const UiText* text = &TEXT_EN;
  bool keyed = false;
  bool chromium = false;

  Fixture() {
    session_clear(&session);
    session_alloc_files(&session);
    for (const char* name : {"a.txt", "b.webp"}) session_add_path(&session, write_file(folder, name, name).c_str());
  }
  ~Fixture() {
    thumbs_stop(session.thumbs);
    page_cache_free(cache);
    session_free_files(&session);
    remove_temp_folder(folder);
  }
  std::string page() {
    size_t len = 0;
    char* answer = page_cache_answer(cache, &session, text, keyed, chromium, &len);
    std::string copy = answer ? std::string(answer, len) : std::string();
    free(answer);
    return copy;
  }
};
}  // namespace

TEST(PageCache, EachInputBuildsThePageAgainAndNothingElseDoes) {
  Fixture f;
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* now_shown;  // in the new page and not the old; null where the page reads the same
  } cases[] = {
      {"a file added", [&] { session_add_path(&f.session, write_file(f.folder, "c.txt", "c").c_str()); }, "c.txt"},
      {"a file taken out", [&] { session_remove_path(&f.session, 2); }, nullptr},
      {"Spanish", [&] { f.text = &TEXT_ES; }, "Descargar"},
      {"Chromium", [&] { f.chromium = true; }, "<p class='keep'>"},
      {"receiving on", [&] { session_set_receiving(&f.session, true); }, "up-again"},
      {"with the key", [&] { f.keyed = true; }, "up-list"},
      {"a text from the PC", [&] { message_shelf_put(&f.session.messages, MESSAGE_TO_PHONE, "hi", 2); }, nullptr},
      {"thumbnails offered",
       [&] {
         f.session.thumbs = thumbs_start(&f.session, &WEBP_ONLY);
         // The maker's thread says what it reads once it has started (10 s at most).
         for (int i = 0; i < 1000 && !thumbs_offered(f.session.thumbs, f.session.files[1]); i++) sleep_ms(10);
       },
       "/thumb/1"},
      {"receiving off", [&] { session_set_receiving(&f.session, false); }, nullptr},
  };
  std::string before = f.page();
  EXPECT_EQ(f.cache->builds, 1);
  EXPECT_EQ(f.page(), before) << "asked again, unchanged";
  EXPECT_EQ(f.cache->builds, 1);
  for (const Case& c : cases) {
    const int64_t builds = f.cache->builds;
    c.change();
    const std::string after = f.page();
    EXPECT_EQ(f.cache->builds, builds + 1) << c.what;
    if (c.now_shown) {
      EXPECT_EQ(before.find(c.now_shown), std::string::npos) << c.what;
      EXPECT_NE(after.find(c.now_shown), std::string::npos) << c.what;
    }
    EXPECT_EQ(f.page(), after) << c.what;
    EXPECT_EQ(f.cache->builds, builds + 1) << c.what << ": asked again, it is the kept one";
    before = after;
  }
}

TEST(PageCache, EveryLanguageAndBrowserOfOneListIsKeptSideBySide) {
  Fixture f;
  session_set_receiving(&f.session, true);
  std::string first[2][2][2];
  for (int round = 0; round < 3; round++)
    for (const UiText* text : {&TEXT_EN, &TEXT_ES})
      for (bool chromium : {false, true})
        for (bool keyed : {false, true}) {
          f.text = text;
          f.chromium = chromium;
          f.keyed = keyed;
          std::string& kept = first[text == &TEXT_ES][chromium][keyed];
          if (round == 0)
            kept = f.page();
          else
            EXPECT_EQ(f.page(), kept);
        }
  EXPECT_EQ(f.cache->builds, 8) << "built once each";
  // A new list makes room: the cache holds no more than its entries, and the old list's pages
  // are the first to go.
  for (int i = 0; i < PAGE_CACHE_ENTRIES + 2; i++) {
    session_add_path(&f.session, write_file(f.folder, "more" + std::to_string(i) + ".txt", "m").c_str());
    f.page();
  }
  int used = 0;
  for (const KeptPage& kept : f.cache->pages) used += kept.used;
  EXPECT_EQ(used, PAGE_CACHE_ENTRIES);
  EXPECT_EQ(f.cache->builds, 8 + PAGE_CACHE_ENTRIES + 2);
}
