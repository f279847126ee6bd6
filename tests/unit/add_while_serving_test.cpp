// Files joining the list while the server thread answers pages and downloads: each page lists a
// whole prefix of the list, and a file is served as soon as it is listed. Run under ThreadSanitizer
// this also proves the list's publication (core/session.h) free of races.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "test_support.h"

namespace {
const int PAGE_ROUNDS_MAX = 2000;  // bounds the phone's loop whatever happens to the adding side

std::string file_name(int i) { return "f" + std::to_string(i) + ".txt"; }
std::string file_content(int i) { return "content of file " + std::to_string(i) + "\n"; }

// How many of the files the page lists, checking that they are the first ones in order.
int listed_prefix(const std::string& page) {
  int n = 0;
  while (page.find("/dl/" + std::to_string(n) + "'") != std::string::npos) n++;
  for (int i = 0; i < n; i++)
    if (page.find(">Descargar " + file_name(i) + "<") == std::string::npos) return -1;
  return n;
}
}  // namespace

TEST(AddWhileServing, PagesListEveryFileAddedAndTheNewestDownloadsAtOnce) {
  TestServer server({file_name(0), file_content(0)});
  ASSERT_EQ(server.start(), 0);
  const int port = server.session.port;
  std::string paths[MAX_FILES];
  for (int i = 1; i < MAX_FILES; i++) paths[i] = write_file(server.folder, file_name(i), file_content(i));

  // A phone reloads the page and fetches the newest file it lists, until it has seen every file.
  std::atomic<int> rounds{0};
  std::atomic<int> bad_pages{0}, bad_downloads{0}, most_listed{0};
  std::thread phone([&] {
    for (int round = 0; round < PAGE_ROUNDS_MAX && most_listed.load() < MAX_FILES; round++) {
      const int listed = listed_prefix(get(port, "/"));
      if (listed < 1 || listed < most_listed.load()) bad_pages++;  // files are never lost from the page
      if (listed > most_listed.load()) most_listed.store(listed);
      if (listed >= 1 && body_of(get(port, "/dl/" + std::to_string(listed - 1))) != file_content(listed - 1))
        bad_downloads++;
      rounds++;
    }
  });
  for (int i = 1; i < MAX_FILES; i++) {
    const int seen = rounds.load();
    ASSERT_EQ(session_add_path(&server.session, paths[i].c_str()), 0);
    // Some additions land between two of the phone's rounds, others in the middle of one.
    if (i % 2 == 0) wait_until([&] { return rounds.load() > seen; });
  }
  phone.join();
  EXPECT_EQ(most_listed.load(), MAX_FILES);
  EXPECT_EQ(bad_pages.load(), 0);
  EXPECT_EQ(bad_downloads.load(), 0);
  EXPECT_EQ(listed_prefix(get(port, "/")), MAX_FILES) << "a reload shows the whole list";
}
