/*
 * Writes a request body into a part file and renames it once whole, keeping the session's transfer
 * counters in step. upload_open checks the request, the name and the disk space, creates the part
 * file and adds the length to the shared totals. upload_take then appends chunks until nothing is
 * missing and publishes the file. An open sink ends in publish or upload_abandon, and each takes
 * the sink's figures out of the totals again. A non-null `part` marks a sink that is still open,
 * so a call after the end changes nothing.
 */
#include "server/upload.h"

#include <string.h>

#include "platform/file_store.h"
#include "platform/files.h"

namespace {
// snprintf returns the length the whole path needs, so a path that would be cut counts as a
// failure and is never used.
bool join_path(char* out, size_t cap, const char* folder, const char* name, const char* suffix) {
  int len = snprintf(out, cap, "%s%c%s%s", folder, path_separator(), name, suffix);
  return len > 0 && (size_t)len < cap;
}

// Creates the hidden file under the first free "<name (n)>.ferrylink-part": two phones may send
// the same name at once.
FILE* create_part_file(UploadSink* sink, const char* folder) {
  for (int n = 1; n <= UPLOAD_NAME_TRIES; n++) {
    char candidate[UPLOAD_NAME_SIZE];
    bool exists = false;
    if (!numbered_name(sink->name, n, candidate, sizeof candidate) ||
        !join_path(sink->part_path, sizeof sink->part_path, folder, candidate, UPLOAD_PART_SUFFIX))
      return nullptr;
    FILE* file = file_create_new(sink->part_path, &exists);
    // Only a name that is already taken leads to the next number; with any other failure a further
    // try would not help, so null goes back at once.
    if (file || !exists) return file;
  }
  return nullptr;
}

// Takes back what upload_open and upload_take added, so it must run exactly once for each opened
// sink. A second run would make the space reserved for other uploads wrong.
void settle_counters(UploadSink* sink, ShareSession* session) {
  TransferStats* t = &session->transfers;
  t->upload_received.fetch_sub(sink->received);
  t->upload_total.fetch_sub(sink->length);
  t->uploads_active.fetch_sub(1);
}

UploadStep fail(UploadSink* sink, ShareSession* session, StatusAnswer status) {
  upload_abandon(sink, session);
  sink->status = status;
  return UPLOAD_FAILED;
}

// The body is whole: the file gets its name, or the first free numbered one, never replacing one.
UploadStep publish(UploadSink* sink, ShareSession* session) {
  FILE* part = sink->part;
  // Cleared before anything can fail, so that a later upload_abandon neither closes the file twice
  // nor settles the counters twice.
  sink->part = nullptr;
  if (fclose(part) != 0) {  // the last bytes may not be on the disk
    file_delete(sink->part_path);
    settle_counters(sink, session);
    sink->status = STATUS_DISK_FULL;
    return UPLOAD_FAILED;
  }
  char path[UPLOAD_PATH_SIZE];
  PublishResult result = PUBLISH_FAILED;
  for (int n = 1; n <= UPLOAD_NAME_TRIES; n++) {
    if (!numbered_name(sink->name, n, sink->stored_name, sizeof sink->stored_name) ||
        !join_path(path, sizeof path, session->upload_folder, sink->stored_name, ""))
      break;
    result = file_publish(sink->part_path, path);
    if (result != PUBLISH_NAME_TAKEN) break;
  }
  settle_counters(sink, session);
  if (result != PUBLISH_DONE) {
    file_delete(sink->part_path);
    sink->status = STATUS_NOT_STORED;
    return UPLOAD_FAILED;
  }
  file_mark_from_internet(path);
  session->transfers.uploads_completed.fetch_add(1);
  sink->status = STATUS_CREATED;
  return UPLOAD_STORED;
}
}  // namespace

UploadOpen upload_open(ShareSession* session, const RequestHead* head, Span name, UploadSink* sink) {
  sink->part = nullptr;
  sink->missing = sink->received = sink->length = 0;
  sink->name[0] = sink->part_path[0] = sink->stored_name[0] = '\0';
  sink->status = STATUS_NOT_STORED;  // until it is
  if (session->receiving.load() == 0) return UPLOAD_OFF;
  if (head_header(head, "Transfer-Encoding").at || !head_header(head, "Content-Length").at) return UPLOAD_NO_LENGTH;
  if (!head->has_length) return UPLOAD_BAD_LENGTH;
  const int64_t length = head->content_length;
  if (!upload_name_from_path(name.at, name.len, sink->name)) return UPLOAD_BAD_NAME;
  const char* folder = session->upload_folder;
  if (folder[0] == '\0' || make_folder(folder) != 0) return UPLOAD_NO_FILE;
  // Uploads in progress have yet to write the rest of what they announced: that space is theirs.
  TransferStats* t = &session->transfers;
  // With 100 MiB free and another upload at 10 of 40 MiB, 30 MiB are reserved; less the 64 MiB
  // margin, a new file may have at most 6 MiB.
  int64_t reserved = t->upload_total.load() - t->upload_received.load();
  int64_t free_bytes = folder_free_bytes(folder);
  // A negative figure for the free space skips this check; a full disk then shows when a write or
  // the close fails.
  if (free_bytes >= 0 && length > free_bytes - reserved - UPLOAD_SPACE_MARGIN) return UPLOAD_NO_SPACE;
  sink->part = create_part_file(sink, folder);
  if (!sink->part) return UPLOAD_NO_FILE;

  // The counters are raised only once the part file exists, so the early returns above have
  // nothing to settle.
  sink->length = length;
  sink->missing = length;
  shared_name_store(&t->upload_name, sink->name);
  t->upload_total.fetch_add(length);
  t->uploads_active.fetch_add(1);
  return UPLOAD_TAKE;
}

UploadStep upload_take(UploadSink* sink, ShareSession* session, const char* data, size_t n) {
  if (!sink->part) return UPLOAD_FAILED;
  if ((int64_t)n > sink->missing) n = (size_t)sink->missing;  // anything past the length is not ours
  // A write that fails finds the disk full (or failing).
  if (n > 0 && fwrite(data, 1, n, sink->part) != n) return fail(sink, session, STATUS_DISK_FULL);
  sink->missing -= (int64_t)n;
  sink->received += (int64_t)n;
  session->transfers.upload_received.fetch_add((int64_t)n);
  // An empty body has nothing missing from the start, so it is published by the first call, which
  // may pass n = 0.
  return sink->missing == 0 ? publish(sink, session) : UPLOAD_MORE;
}

void upload_remove_leftovers(const ShareSession* session) {
  if (session->upload_folder[0] != '\0') remove_unheld_files(session->upload_folder, UPLOAD_PART_SUFFIX);
}

void upload_abandon(UploadSink* sink, ShareSession* session) {
  if (!sink->part) return;
  fclose(sink->part);
  sink->part = nullptr;
  file_delete(sink->part_path);
  settle_counters(sink, session);
}
