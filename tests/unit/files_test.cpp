/*
 * Exercises the file helpers on real files that each test makes in its own temporary folder:
 * opening for reading, taking a path's last component, telling a path's kind, and listing a
 * folder. Each test that touches the disk makes its folder first and removes it as its last step,
 * after closing its handles. Pipes, FIFOs and devices stand beside regular files, because the
 * helpers must turn them away without waiting on them. Platform branches add the cases that only
 * Windows or only POSIX has.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/files.h"
#include "server/index_page.h"
#include "test_support.h"

namespace {
// Gives 0 only when this call made the folder: create_directory also returns false, without an
// error, for one that already exists. The error_code overload keeps a failure from throwing, and
// u8path reads the bytes as UTF-8 on Windows too.
int mkdir_for_test(const std::string& path) {
  std::error_code ec;
  return std::filesystem::create_directory(std::filesystem::u8path(path), ec) ? 0 : -1;
}
}  // namespace

TEST(Files, ARegularFileOpensWithItsSizeAndTime) {
  std::string folder = make_temp_folder("files");
  std::string path = write_file(folder, "caf\xC3\xA9.txt", "abc");
  // Starting at -1 makes a field that file_open_read leaves unfilled fail the checks below.
  FileInfo info = {-1, -1, -1};
  FILE* file = file_open_read(path.c_str(), &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.size, 3);
  // Written a moment ago: a wrong epoch or unit would be years off.
  EXPECT_LT(llabs((long long)(info.mtime - (int64_t)time(nullptr))), 86400LL) << info.mtime;
  EXPECT_GT(info.change, 0) << "the change time, which the archive's kept CRCs depend on";
  char buf[8];
  // Asking for 8 bytes and getting 3 shows that reading starts at the first byte and ends with the
  // content.
  EXPECT_EQ(fread(buf, 1, sizeof buf, file), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  fclose(file);
  remove_temp_folder(folder);
}

#ifdef _WIN32
TEST(Files, AFileAnotherProgramIsStillWritingOpens) {
  std::string folder = make_temp_folder("files");
  std::string path = folder + "\\growing.bin";
  // As a downloader or editor holds its file: writing, and free to rename or delete it.
  HANDLE writer =
      CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(writer, "abc", 3, &written, nullptr);
  FileInfo info = {-1, -1, -1};
  // Windows checks a new open's share mode against access already granted, so this succeeds only
  // if file_open_read shares both writing and deleting.
  FILE* file = file_open_read(path.c_str(), &info);
  // Not an ASSERT, which would return at once and leave the writer's handle open and the folder in
  // place.
  EXPECT_NE(file, nullptr);
  if (file) {
    EXPECT_EQ(info.size, 3);
    fclose(file);
  }
  CloseHandle(writer);
  remove_temp_folder(folder);
}
#endif

TEST(Files, WhatIsNoRegularFileIsRefusedAtOnce) {
  std::string folder = make_temp_folder("files");
  std::vector<std::string> refused = {folder, folder + "/missing.txt"};
#ifdef _WIN32
  std::string pipe_name = "\\\\.\\pipe\\ferry-files-test-" + std::to_string(GetCurrentProcessId());
  HANDLE pipe =
      CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  // The pipe has to exist while the loop runs, or its refusal would prove no more than that of a
  // missing file.
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  refused.insert(refused.end(), {pipe_name, "NUL", "CON", "\\\\.\\NUL"});
#else
  // Nobody ever writes to it: an open or read that waits for a writer would hang.
  TestFifo fifo(folder + "/fifo", 3000);
  refused.insert(refused.end(), {fifo.path, "/dev/null", "/dev/zero"});
#endif
  for (const std::string& path : refused) {
    FileInfo info = {-1, -1, -1};
    FILE* file = file_open_read(path.c_str(), &info);
    EXPECT_EQ(file, nullptr) << path;
    if (file) fclose(file);
    EXPECT_EQ(read_text_file(path.c_str(), 1000), nullptr) << path;
  }
#ifdef _WIN32
  CloseHandle(pipe);
#else
  EXPECT_FALSE(fifo.released.load()) << "a reader waited on the FIFO";
#endif
  remove_temp_folder(folder);
}

// Both separators and drive prefixes count on every platform, as no case is conditional.
// Separators at the end are dropped, so "dir//" gives "dir"; a path of separators alone gives "/",
// and a bare drive or an empty path gives ".".
TEST(Files, BaseNameTakesTheLastComponent) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"D:\\Users\\ana\\report.pdf", "report.pdf"},
      {"docs/notes/", "notes"},
      {"D:file.txt", "file.txt"},
      {"photo.jpg", "photo.jpg"},
      {"D:", "."},
      {"", "."},
      {"///", "/"},
      {"\\\\server\\share\\a b.txt", "a b.txt"},
      {"C:\\", "/"},
      {"a/b\\c", "c"},
      {"/tmp/canci\xC3\xB3n.mp3", "canci\xC3\xB3n.mp3"},
      {"x", "x"},
      {"x:", "."},
      {"dir//", "dir"},
  };
  for (const Case& c : cases) {
    // base_name gets a writable copy, fresh for each case; a path added above must fit in 256
    // bytes with its terminator.
    char copy[256];
    strcpy(copy, c.path);
    EXPECT_STREQ(base_name(copy), c.name) << c.path;
  }
}

TEST(Files, APathIsTakenForAFileWithItsSizeAFolderOrNeither) {
  std::string folder = make_temp_folder("kinds");
  struct Case {
    std::string path;
    PathKind kind;
    int64_t size;
  };
  std::vector<Case> cases = {
      {write_file(folder, "ni\xC3\xB1o.txt", "12345"), PATH_FILE, 5},
      {write_file(folder, "empty", ""), PATH_FILE, 0},
      {folder, PATH_FOLDER, -1},
      {folder + "/missing.txt", PATH_MISSING, -1},
  };
#ifndef _WIN32
  TestFifo fifo(folder + "/fifo", 3000);
  cases.push_back({fifo.path, PATH_OTHER, -1});
  cases.push_back({"/dev/null", PATH_OTHER, -1});
#endif
  for (const Case& c : cases) {
    // No case expects 99, so path_kind has to write the size even for what is no file: -1 there,
    // against 0 for an empty file.
    int64_t size = 99;
    EXPECT_EQ(path_kind(c.path.c_str(), &size), c.kind) << c.path;
    EXPECT_EQ(size, c.size) << c.path;
  }
#ifndef _WIN32
  EXPECT_FALSE(fifo.released.load()) << "the FIFO was opened";
#endif
  remove_temp_folder(folder);
}

TEST(Files, AFoldersListingHoldsItsRegularFilesOnlyByUtf8Name) {
  std::string folder = make_temp_folder("listing");
  write_file(folder, "b.txt", "bb");
  write_file(folder, "A.jpg", "a");
  write_file(folder, "\xE7\x85\xA7\xE7\x89\x87 \xC3\xB1.png", "1234");  // 照片 ñ.png
  std::string sub = folder + "/sub";
  ASSERT_EQ(mkdir_for_test(sub), 0);
  write_file(sub, "inner.txt", "not listed");
#ifndef _WIN32
  ASSERT_EQ(symlink((folder + "/b.txt").c_str(), (folder + "/link to b").c_str()), 0);
  ASSERT_EQ(symlink(sub.c_str(), (folder + "/link to sub").c_str()), 0);
  TestFifo fifo(folder + "/fifo", 3000);
#endif
  std::map<std::string, int64_t> listed;
  // Without captures the lambda converts to a plain function pointer, so the map travels through
  // the user argument. Being sorted, the map makes the order of visits irrelevant.
  auto visit = [](void* user, const char* name, int64_t size) {
    (*(std::map<std::string, int64_t>*)user)[name] = size;
  };
  EXPECT_EQ(list_folder_files(folder.c_str(), visit, &listed), 0);
  std::map<std::string, int64_t> expected = {{"b.txt", 2}, {"A.jpg", 1}, {"\xE7\x85\xA7\xE7\x89\x87 \xC3\xB1.png", 4}};
#ifndef _WIN32
  expected["link to b"] = 2;  // a link stands for what it leads to
#endif
  // Whole-map equality also catches extra entries: the subfolder, its inner file, the link to it
  // and the FIFO must all be absent.
  EXPECT_EQ(listed, expected);

  // With a separator at its end, and an empty folder.
  listed.clear();
  EXPECT_EQ(list_folder_files((folder + path_separator()).c_str(), visit, &listed), 0);
  EXPECT_EQ(listed.size(), expected.size());
  listed.clear();
  std::string empty = folder + "/empty";
  ASSERT_EQ(mkdir_for_test(empty), 0);
  EXPECT_EQ(list_folder_files(empty.c_str(), visit, &listed), 0);
  EXPECT_TRUE(listed.empty());
  // A missing folder gives -1, which sets it apart from an empty one, where the result is 0 and
  // nothing is visited.
  EXPECT_EQ(list_folder_files((folder + "/missing").c_str(), visit, &listed), -1);
#ifndef _WIN32
  EXPECT_FALSE(fifo.released.load()) << "the FIFO was opened";
#endif
  remove_temp_folder(folder);
}
