// Taking files out of the list: before serving the gap closes; while serving the slot stays, so an
// index a page already holds never names another file.
#include <gtest/gtest.h>

#include <string.h>

#include "core/session.h"

namespace {
struct ListFixture : ::testing::Test {
  ShareSession session;
  void SetUp() override {
    session_clear(&session);
    ASSERT_EQ(session_alloc_files(&session), 0);
    for (const char* path : {"a.txt", "b.txt", "c.txt"}) ASSERT_EQ(session_add_path(&session, path, 1), 0);
  }
  void TearDown() override {
    session_free_files(&session);
    server_wake_close(&session.wake);
  }
};
}  // namespace

TEST_F(ListFixture, BeforeServingARemovalClosesTheGap) {
  const uint32_t before = session.list_version.load();
  session_remove_path(&session, 1);
  EXPECT_EQ(session.file_count.load(), 2);
  EXPECT_STREQ(session.files[1], "c.txt");
  EXPECT_TRUE(session_file_listed(&session, 1));
  EXPECT_EQ(session_listed_count(&session), 2);
  EXPECT_GT(session.list_version.load(), before);
}

TEST_F(ListFixture, WhileServingARemovedFileKeepsItsIndexForTheSession) {
  session.serving = 1;
  const uint32_t before = session.list_version.load();
  session_remove_path(&session, 1);
  session_remove_path(&session, 1);  // a second tap on the same row changes nothing more
  EXPECT_EQ(session.list_version.load(), before + 1);
  EXPECT_EQ(session.file_count.load(), 3);
  EXPECT_STREQ(session.files[1], "b.txt") << "the path stays readable for a request already under way";
  EXPECT_FALSE(session_file_listed(&session, 1));
  EXPECT_TRUE(session_file_listed(&session, 2));
  EXPECT_EQ(session_listed_count(&session), 2);

  ASSERT_EQ(session_add_path(&session, "d.txt", 1), 0);
  EXPECT_EQ(session.file_count.load(), 4) << "a new file takes a new index";
  EXPECT_TRUE(session_file_listed(&session, 3));
  EXPECT_FALSE(session_file_listed(&session, 1));
  EXPECT_FALSE(session_file_listed(&session, 4));
  EXPECT_FALSE(session_file_listed(&session, -1));
  EXPECT_EQ(session.list_version.load(), before + 2);
}
