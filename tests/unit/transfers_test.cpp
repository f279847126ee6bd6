// The counters' record as the program has it: in memory that held anything before it was cleared.
#include <gtest/gtest.h>
#include <string.h>

#include <new>

#include "core/transfers.h"

TEST(Transfers, ClearedNamesCarryTheirTextWhateverTheMemoryHeldBefore) {
  // main's session lies on its stack: its bytes are whatever was there, an odd version included.
  for (int fill : {0x00, 0xAB, 0xFF}) {
    alignas(TransferStats) unsigned char memory[sizeof(TransferStats)];
    memset(memory, fill, sizeof memory);
    TransferStats* stats = new (memory) TransferStats;
    transfers_clear(stats);
    char out[SHARED_NAME_SIZE];
    shared_name_load(&stats->upload_name, out, sizeof out);
    EXPECT_STREQ(out, "") << fill;
    shared_name_store(&stats->upload_name, "foto de la playa.jpg");
    shared_name_store(&stats->last_peer, "192.168.1.40");
    shared_name_load(&stats->upload_name, out, sizeof out);
    EXPECT_STREQ(out, "foto de la playa.jpg") << fill;
    shared_name_load(&stats->last_peer, out, sizeof out);
    EXPECT_STREQ(out, "192.168.1.40") << fill;
    EXPECT_EQ(stats->requests_seen.load(), 0) << fill;
    EXPECT_EQ(summarize_transfers(stats, MAX_FILES).uploads_active, 0) << fill;
    stats->~TransferStats();
  }
}

// The archive is one download beside the files': alone it is the one running transfer, named by
// how many files it holds; beside another it is counted, not named.
TEST(Transfers, TheArchiveCountsAsOneDownload) {
  TransferStats* stats = new TransferStats;
  transfers_clear(stats);
  stats->archive.active.store(1);
  stats->archive.active_sent.store(45);
  stats->archive.active_total.store(100);
  TransferSummary s = summarize_transfers(stats, 12);
  EXPECT_EQ(s.active, 1);
  EXPECT_EQ(s.active_file, ARCHIVE_TRANSFER);
  EXPECT_EQ(s.archive_files, 12);
  EXPECT_EQ(s.sent, 45);
  EXPECT_EQ(s.total, 100);

  stats->files[3].active.store(1);
  stats->files[3].active_total.store(100);
  s = summarize_transfers(stats, 12);
  EXPECT_EQ(s.active, 2);
  EXPECT_EQ(s.active_file, -1);
  EXPECT_EQ(s.archive_files, 0);
  EXPECT_EQ(s.total, 200);

  stats->files[3].active.store(0);
  stats->archive.active.store(0);
  stats->archive.completed.store(1);
  stats->files[0].completed.store(2);
  s = summarize_transfers(stats, 12);
  EXPECT_EQ(s.completed, 3);
  EXPECT_EQ(s.archive_files, 0);
  delete stats;
}
