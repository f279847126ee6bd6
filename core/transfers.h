// What the server thread has sent, for the window to show while it happens. The server thread
// alone writes these counters; the main thread reads them every frame. Plain atomics, no lock:
// a frame may see one counter a moment ahead of another, so readers clamp what they derive.
#pragma once
#include <atomic>
#include <stddef.h>
#include <stdint.h>

const int MAX_FILES = 32;  // the file list's length, and one transfer slot per entry
// The transfer slot of the archive of every file ("download all"), beside the files' own.
const int ARCHIVE_TRANSFER = MAX_FILES;

struct FileTransfers {
  std::atomic<int32_t> active;        // downloads of this file in progress
  std::atomic<int64_t> active_sent;   // body bytes those downloads have sent so far
  std::atomic<int64_t> active_total;  // body bytes those downloads send in all
  std::atomic<int32_t> completed;     // a 200 sent to its last byte, or a 206 that ends at the file's end
  // Times the file reached a phone whole, alone or inside a completed archive: what the window's
  // list marks ("✓", "2×") and what ending once everything was taken waits for.
  std::atomic<int32_t> taken;
};

const int SHARED_NAME_SIZE = 256;

// A short text one thread writes and another reads without a lock: a version that is odd
// while a write is under way, and the text's bytes.
struct SharedName {
  std::atomic<uint32_t> version;
  std::atomic<char> text[SHARED_NAME_SIZE];
};
// Empties it and starts its version afresh: the record may lie in memory that held anything.
// Only while no other thread uses it.
void shared_name_clear(SharedName* shared);
// Writer side: stores `name` (cut at SHARED_NAME_SIZE - 1 bytes, at a whole UTF-8 character).
void shared_name_store(SharedName* shared, const char* name);
// Reader side: a consistent copy into out (size bytes, NUL-terminated); empty when a write kept
// overlapping the read.
void shared_name_load(const SharedName* shared, char* out, size_t size);

struct TransferStats {
  FileTransfers files[MAX_FILES];
  FileTransfers archive;                  // the archive of every file, each download of it as one
  std::atomic<int32_t> archive_files;     // the files the latest archive opened holds (0: none yet)
  std::atomic<int64_t> bytes_sent;        // body bytes of every download in the session
  std::atomic<int64_t> bytes_per_second;  // send rate over the last second or two

  // Files the phone sends to the PC.
  std::atomic<int32_t> uploads_active;     // uploads in progress
  std::atomic<int64_t> upload_received;    // body bytes those uploads have received so far
  std::atomic<int64_t> upload_total;       // body bytes they announced in all
  std::atomic<int32_t> uploads_completed;  // files stored whole in the folder
  SharedName upload_name;                  // the stored name of the latest upload that began

  // Requests from phones, so the window can tell that one has reached the PC.
  std::atomic<int32_t> requests_seen;  // requests received in the session
  SharedName last_peer;                // the dotted IPv4 address of the latest requesting peer
};

// All counters to 0. Only while no server thread runs.
void transfers_clear(TransferStats* stats);

// A whole request came from `peer` (IPv4, host byte order): the window tells that a phone
// reached the PC. The address is stored before the count grows, so a reader who sees the
// count sees the address.
void transfers_note_request(TransferStats* stats, uint32_t peer);

// The sums the window shows, taken from the counters of the first `file_count` files and of the
// archive (which holds those files).
struct TransferSummary {
  int32_t active;       // downloads in progress
  int32_t active_file;  // the file being sent when exactly one download runs (ARCHIVE_TRANSFER: the archive), else -1
  int64_t sent;         // body bytes the running downloads have sent
  int64_t total;        // body bytes the running downloads send in all (sent <= total)
  int32_t completed;    // downloads completed in the session
  int64_t bytes_per_second;
  int32_t uploads_active;
  int64_t upload_received;  // <= upload_total
  int64_t upload_total;
  int32_t uploads_completed;
  // How many files the one running download, the archive, holds (its members, or failing that
  // `file_count`); else 0.
  int32_t archive_files;
};
TransferSummary summarize_transfers(const TransferStats* stats, int file_count);
