/*
 * Keeps the atomic counters of a session's transfers and turns them into the figures the window
 * shows. Names pass between threads beside a version number that is odd during a write, so a
 * reader can discard a mixed copy and try again. The summary loads its counters one by one, not as
 * a snapshot, and so clamps the sums it derives.
 */
#include "core/transfers.h"

#include <stdio.h>
#include <string.h>

#include "platform/utf16.h"

namespace {
void clear_counters(FileTransfers* f) {
  f->active.store(0);
  f->active_sent.store(0);
  f->active_total.store(0);
  f->completed.store(0);
  f->taken.store(0);
}
}  // namespace

void transfers_clear(TransferStats* stats) {
  for (FileTransfers& f : stats->files) clear_counters(&f);
  clear_counters(&stats->archive);
  stats->archive_files.store(0);
  stats->bytes_sent.store(0);
  stats->bytes_per_second.store(0);
  stats->uploads_active.store(0);
  stats->upload_received.store(0);
  stats->upload_total.store(0);
  stats->uploads_completed.store(0);
  shared_name_clear(&stats->upload_name);
  stats->requests_seen.store(0);
  shared_name_clear(&stats->last_peer);
}

void transfers_note_request(TransferStats* stats, uint32_t peer) {
  char dotted[16];
  snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", (unsigned)(peer >> 24), (unsigned)(peer >> 16 & 255),
           (unsigned)(peer >> 8 & 255), (unsigned)(peer & 255));
  shared_name_store(&stats->last_peer, dotted);
  stats->requests_seen.fetch_add(1);
}

void shared_name_clear(SharedName* shared) {
  // A reset in the middle of a store would leave the version odd afterwards, and loads would then
  // come back empty.
  shared->version.store(0);
  shared->text[0].store('\0');
}

void shared_name_store(SharedName* shared, const char* name) {
  const size_t len = utf8_whole_prefix(name, strnlen(name, SHARED_NAME_SIZE), SHARED_NAME_SIZE - 1);
  shared->version.fetch_add(1);
  for (size_t i = 0; i < len; i++) shared->text[i].store(name[i], std::memory_order_relaxed);
  shared->text[len].store('\0', std::memory_order_relaxed);
  shared->version.fetch_add(1);
}

void shared_name_load(const SharedName* shared, char* out, size_t size) {
  const int TRIES = 4;
  if (size == 0) return;
  const size_t limit = size < (size_t)SHARED_NAME_SIZE ? size : (size_t)SHARED_NAME_SIZE;
  for (int t = 0; t < TRIES; t++) {
    uint32_t before = shared->version.load();
    size_t i = 0;
    for (; i + 1 < limit; i++) {
      out[i] = shared->text[i].load(std::memory_order_relaxed);
      if (!out[i]) break;
    }
    out[i] = '\0';
    // An odd version means the copy began during a write, a changed one that a write began or
    // ended meanwhile; either way it may mix two names.
    if ((before & 1) == 0 && shared->version.load() == before) return;
  }
  out[0] = '\0';
}

TransferSummary summarize_transfers(const TransferStats* stats, int file_count) {
  TransferSummary s = {0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (file_count > MAX_FILES) file_count = MAX_FILES;
  // The extra pass, i == file_count, reads the archive's slot: with 3 files, passes 0 to 2 are
  // files and 3 is the archive.
  for (int i = 0; i <= file_count; i++) {
    const FileTransfers& f = i < file_count ? stats->files[i] : stats->archive;
    int32_t active = f.active.load();
    if (active > 0) {
      s.active += active;
      s.active_file = i < file_count ? i : ARCHIVE_TRANSFER;
      s.sent += f.active_sent.load();
      s.total += f.active_total.load();
    }
    s.completed += f.completed.load();
  }
  // The loop leaves the last busy slot here, so two downloads of one file must also give -1.
  if (s.active != 1) s.active_file = -1;
  if (s.active_file == ARCHIVE_TRANSFER) {
    const int32_t members = stats->archive_files.load();
    s.archive_files = members > 0 ? members : file_count;
  }
  if (s.total < 0) s.total = 0;
  if (s.sent < 0) s.sent = 0;
  if (s.sent > s.total) s.sent = s.total;
  s.bytes_per_second = stats->bytes_per_second.load();
  s.uploads_active = stats->uploads_active.load();
  s.upload_total = stats->upload_total.load();
  s.upload_received = stats->upload_received.load();
  if (s.upload_total < 0) s.upload_total = 0;
  if (s.upload_received < 0) s.upload_received = 0;
  if (s.upload_received > s.upload_total) s.upload_received = s.upload_total;
  s.uploads_completed = stats->uploads_completed.load();
  return s;
}
