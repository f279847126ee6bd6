// The archive's cached CRCs against a file rewritten in place with its size and write time put
// back, as `touch -r` does: the archive either carries the new bytes' CRC or ends short, and
// never carries the CRC kept from before. Native only: it puts times back with POSIX calls.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/thread.h"
#include "server/crc32.h"
#include "server/zip_source.h"
#include "test_support.h"

namespace {
const size_t FILE_BYTES = 3 * ZIP_TURN_BYTES / 2;  // more than one read, so it can change midway
const size_t READ_BYTES = 4096;

// When the test rewrites the file during an answer: once its layout is made, once its first
// READ_BYTES (the file's header and its first data) are out.
enum Moment { LAYOUT_MADE, FIRST_BYTES_OUT };

struct Archive {
  std::string bytes;
  int64_t announced;
  bool whole() const { return (int64_t)bytes.size() == announced; }
  bool carries(uint32_t crc) const { return bytes.find(std::string((const char*)&crc, 4)) != std::string::npos; }
};

// Reads the whole archive as an answer does, calling `at` at each Moment.
template <class At>
Archive read_archive(ShareSession* session, At at) {
  ZipSource* zip = zip_source_make(session, true);
  EXPECT_NE(zip, nullptr);
  if (!zip) return {"", -1};
  zip->known = session->file_crcs;
  Archive out = {"", zip->layout.total};
  at(LAYOUT_MADE);
  zip_source_start(zip, 0, zip->layout.total - 1);
  char buf[READ_BYTES];
  for (int turn = 0; turn < 100000; turn++) {
    const size_t got = zip_source_read(zip, buf, sizeof buf);
    out.bytes.append(buf, got);
    if (turn == 0) at(FIRST_BYTES_OUT);
    if (got == 0 && !zip->waiting) break;
    zip_source_step(zip);
  }
  zip_source_free(zip);
  return out;
}

void fill_file(const std::string& path, char fill) {
  FILE* f = fopen(path.c_str(), "r+b");  // in place, as an editor that keeps the file does
  if (!f) f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string bytes(FILE_BYTES, fill);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  fclose(f);
}

// The same size and the write time put back to the nanosecond: only the change time tells.
void rewrite_keeping_times(const std::string& path, char fill) {
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  fill_file(path, fill);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The file system stamps change times from a clock that moves in steps of a few milliseconds: a
// rewrite within the step that made the file would carry the same change time, which no rewrite
// after an archive was sent can. Waits (a second at most) until that clock has moved on.
void let_the_change_clock_move(const std::string& path) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  for (int i = 0; i < 1000; i++) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec)) return;
    sleep_ms(1);
  }
}

uint32_t crc_of_fill(char fill) {
  const std::string bytes(FILE_BYTES, fill);
  return crc32_update(0, bytes.data(), bytes.size());
}
}  // namespace

TEST(ZipSource, AFileRewrittenWithItsTimePutBackNeverGetsItsOldCrc) {
  const int BEFORE_THE_ANSWER = -1;
  struct Case {
    const char* name;
    int moment;  // a Moment, or BEFORE_THE_ANSWER
    bool whole;  // the answer goes on to its end, with the new bytes' CRC
  } cases[] = {
      {"rewritten before the archive is asked for again", BEFORE_THE_ANSWER, true},
      {"rewritten once the answer has its layout", LAYOUT_MADE, false},
      {"rewritten while the file's bytes stream", FIRST_BYTES_OUT, false},
  };
  for (const Case& c : cases) {
    const std::string folder = make_temp_folder("zip-rewrite");
    const std::string path = write_file(folder, "photo.jpg", std::string(FILE_BYTES, 'a'));
    write_file(folder, "notes.txt", std::string(FILE_BYTES, 'n'));
    ShareSession session;
    session_clear(&session);
    ASSERT_EQ(session_alloc_files(&session), 0);
    session_add_path(&session, path.c_str());
    session_add_path(&session, (folder + "/notes.txt").c_str());
    const Archive first = read_archive(&session, [](int) {});
    ASSERT_TRUE(first.whole()) << c.name;
    ASSERT_TRUE(first.carries(crc_of_fill('a'))) << c.name;
    ASSERT_TRUE(session.file_crcs[0].known) << "the CRC is kept for the next archive";

    let_the_change_clock_move(path);
    if (c.moment == BEFORE_THE_ANSWER) rewrite_keeping_times(path, 'b');
    const Archive second = read_archive(&session, [&](int moment) {
      if (moment == c.moment) rewrite_keeping_times(path, 'b');
    });
    EXPECT_EQ(second.whole(), c.whole) << c.name;
    EXPECT_FALSE(second.carries(crc_of_fill('a'))) << c.name;
    if (c.whole) {
      EXPECT_TRUE(second.carries(crc_of_fill('b'))) << c.name;
      EXPECT_TRUE(second.carries(crc_of_fill('n'))) << c.name << ": the other file's kept CRC";
    }
    session_free_files(&session);
    remove_temp_folder(folder);
  }
}
#endif
