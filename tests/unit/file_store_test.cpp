// Where received files go and how they get there, on the real file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/file_store.h"
#include "test_support.h"

namespace fs = std::filesystem;

TEST(FileStore, TheDownloadsFolderIsTheUsers) {
  char folder[1024];
#ifdef _WIN32
  // Under wine 8: C:\users\<user>\Downloads.
  ASSERT_EQ(downloads_folder(folder, sizeof folder), 0);
  // Only the last component is compared, because the path before it depends on the user running
  // the test.
  EXPECT_EQ(fs::u8path(folder).filename().u8string(), "Downloads") << folder;
#else
  set_env("XDG_DOWNLOAD_DIR", "/srv/descargas");
  ASSERT_EQ(downloads_folder(folder, sizeof folder), 0);
  EXPECT_STREQ(folder, "/srv/descargas");
  set_env("XDG_DOWNLOAD_DIR", nullptr);
  // With the variable unset the folder falls back to Downloads under HOME, so HOME must be set for
  // this test.
  ASSERT_EQ(downloads_folder(folder, sizeof folder), 0);
  EXPECT_EQ(std::string(folder), std::string(getenv("HOME")) + "/Downloads");
#endif
  EXPECT_EQ(downloads_folder(folder, 4), -1);  // never cut
}

TEST(FileStore, APartIsCreatedOnceAndPublishedWithoutReplacing) {
  std::string base = make_temp_folder("store");
  // The "ñ" makes the calls below handle a UTF-8 path outside ASCII.
  std::string folder = base + "/in" + "\xC3\xB1";
  ASSERT_EQ(make_folder(folder.c_str()), 0);
  EXPECT_EQ(make_folder(folder.c_str()), 0);  // already there is fine
  EXPECT_GT(folder_free_bytes(folder.c_str()), 0);

  std::string part = folder + "/a.txt.part", taken = write_file(folder, "a.txt", "old");
  // Starts as true so that the check after the call proves a successful creation sets it to false.
  bool exists = true;
  FILE* file = file_create_new(part.c_str(), &exists);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(exists);
  // Null alone means failure; the flag is what tells a name already in use from other errors.
  EXPECT_EQ(file_create_new(part.c_str(), &exists), nullptr);
  EXPECT_TRUE(exists);
  fputs("new", file);
  fclose(file);
#ifdef _WIN32
  // The part is hidden while it is being written, and publishing has to clear that attribute
  // again.
  EXPECT_TRUE(GetFileAttributesW(fs::u8path(part).c_str()) & FILE_ATTRIBUTE_HIDDEN);
#endif
  // A refused publish leaves the part where it was, which is why the same part can be published
  // under a free name next.
  EXPECT_EQ(file_publish(part.c_str(), taken.c_str()), PUBLISH_NAME_TAKEN);
  std::string free_name = folder + "/a (2).txt";
  EXPECT_EQ(file_publish(part.c_str(), free_name.c_str()), PUBLISH_DONE);
  EXPECT_FALSE(fs::exists(fs::u8path(part)));
#ifdef _WIN32
  EXPECT_FALSE(GetFileAttributesW(fs::u8path(free_name).c_str()) & FILE_ATTRIBUTE_HIDDEN);
#endif
  EXPECT_EQ(file_delete(free_name.c_str()), 0);
  EXPECT_EQ(file_delete(free_name.c_str()), -1);
  remove_temp_folder(base);
}

// What a run that ended mid-write left behind goes; a part still being written and every other
// file stay.
TEST(FileStore, OnlyPartsNobodyHoldsAreRemoved) {
  std::string base = make_temp_folder("leftovers");
  std::string folder = base + "/in" + "\xC3\xB1";
  ASSERT_EQ(make_folder(folder.c_str()), 0);
  const char* SUFFIX = ".ferrylink-part";
  // The literal is split because a hex escape takes in every hex digit after it: "\xADdeo" would
  // read "de" as part of the escape.
  write_file(folder,
             "v\xC3\xAD"
             "deo.mp4.ferrylink-part",
             "left");
  write_file(folder, "keep.bin", "x");
  write_file(folder, "other.part", "y");
  std::string live = folder + "/live.bin.ferrylink-part";
  bool exists = false;
  // The open handle is what marks this part as held, so it has to stay open across the first
  // removal.
  FILE* writing = file_create_new(live.c_str(), &exists);
  ASSERT_NE(writing, nullptr);
  // The result counts the files removed: just the leftover, since the live part is held and the
  // other two names lack the suffix.
  EXPECT_EQ(remove_unheld_files(folder.c_str(), SUFFIX), 1);
  EXPECT_FALSE(fs::exists(fs::u8path(folder + "/v\xC3\xAD"
                                              "deo.mp4.ferrylink-part")));
  EXPECT_TRUE(fs::exists(fs::u8path(live)));
  EXPECT_TRUE(fs::exists(fs::u8path(folder + "/keep.bin")));
  EXPECT_TRUE(fs::exists(fs::u8path(folder + "/other.part")));
  fclose(writing);
  // Once closed, the same file counts as a leftover and goes.
  EXPECT_EQ(remove_unheld_files(folder.c_str(), SUFFIX), 1);
  EXPECT_FALSE(fs::exists(fs::u8path(live)));
  // A folder that cannot be listed gives -1.
  EXPECT_EQ(remove_unheld_files((base + "/missing").c_str(), SUFFIX), -1);
  remove_temp_folder(base);
}
