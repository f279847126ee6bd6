/*
 * Resets the per-file download counters and folds them into one summary, loading each atomic
 * separately, so the result is no snapshot of a single moment.
 */
#include "app/transfers.h"

void transfers_clear(TransferStats* stats) {
  for (FileTransfers& f : stats->files) {
    f.active.store(0);
    f.active_sent.store(0);
    f.active_total.store(0);
    f.completed.store(0);
  }
  stats->bytes_sent.store(0);
  stats->bytes_per_second.store(0);
}

TransferSummary summarize_transfers(const TransferStats* stats, int file_count) {
  TransferSummary s = {0, -1, 0, 0, 0, 0};
  if (file_count > TRANSFER_FILES) file_count = TRANSFER_FILES;
  for (int i = 0; i < file_count; i++) {
    const FileTransfers& f = stats->files[i];
    int32_t active = f.active.load();
    if (active > 0) {
      s.active += active;
      s.active_file = i;
      s.sent += f.active_sent.load();
      s.total += f.active_total.load();
    }
    s.completed += f.completed.load();
  }
  // Two downloads of one file clear it too, since active is then 2.
  if (s.active != 1) s.active_file = -1;
  if (s.total < 0) s.total = 0;
  if (s.sent < 0) s.sent = 0;
  // Counters may move between the loads above, so sent can pass total.
  if (s.sent > s.total) s.sent = s.total;
  s.bytes_per_second = stats->bytes_per_second.load();
  return s;
}
