/*
 * Serves a ZIP archive of a session's files from any byte offset without building it first.
 * zip_source_make fixes the members, names and layout, and zip_source_start sets the range and
 * queues CRC jobs. The caller then alternates zip_source_read, which copies out pieces, with
 * zip_source_step, which works through the jobs. Both leave partial CRCs in the ZipSource, and
 * settle_crc joins them whichever side finishes last. A member that cannot be read or no longer
 * matches sets failed, which stops both sides for good.
 */
#include "server/zip_source.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "platform/files.h"
#include "platform/utf16.h"
#include "server/crc32.h"

namespace {
// The member's time as MS-DOS reads it: local time, as the PC's own archivers write it.
void dos_stamp_of(int64_t mtime, ZipEntry* e) {
  time_t t = (time_t)mtime;
  const struct tm* local = localtime(&t);  // the server thread is its only caller
  // localtime gives null for a time it cannot represent; the member then gets the earliest date
  // MS-DOS can hold.
  if (!local) {
    zip_dos_stamp(1980, 1, 1, 0, 0, 0, &e->dos_time, &e->dos_date);
    return;
  }
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
  zip_dos_stamp(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec,
                &e->dos_time, &e->dos_date);
}

// Opens member i's file and checks that it is the one the layout was made from: a rewrite whose
// write time was put back still has another change time.
FILE* open_member(ZipSource* zip, int i) {
  FileInfo info;
  FILE* file = file_open_read(zip->members[i].path, &info);
  if (file && info.size == zip->entries[i].size && info.mtime == zip->entries[i].mtime &&
      info.change == zip->members[i].change)
    return file;
  if (file) fclose(file);
  zip->failed = true;
  return nullptr;
}

// Opens the path afresh, so the stamps compared are those of the file there now, not those seen
// when the stream's handle was opened.
bool unchanged(ZipSource* zip, int i) {
  FILE* file = open_member(zip, i);
  if (file) fclose(file);
  return file != nullptr;
}

// Writes the CRC both for this archive's pieces and, with the stamps it holds for, into
// zip->known, so a later archive can skip the reading. zip_source_make leaves known for the caller
// to set, which must happen before any reading or stepping.
void set_crc(ZipSource* zip, int i, uint32_t crc) {
  ZipMember* m = &zip->members[i];
  m->crc_known = true;
  zip->crcs[i] = crc;
  zip->known[m->file_index] = {true, zip->entries[i].size, zip->entries[i].mtime, m->change, crc};
}

// Member i's CRC once both its stream and, for a range begun inside it, the skipped part's are in.
void settle_crc(ZipSource* zip, int i) {
  ZipMember* m = &zip->members[i];
  const int64_t size = zip->entries[i].size;
  if (m->crc_known || m->streamed_to != size) return;
  // A stream from byte 0 covered the whole member. Otherwise the two halves are joined: for 1000
  // bytes entered at 400, prefix_crc covers 400, streamed_crc covers 600, and the combine needs
  // the second length, 600. With the prefix still unread nothing happens here, and finish_job
  // calls again.
  if (m->streamed_from == 0)
    set_crc(zip, i, m->streamed_crc);
  else if (m->prefix_known)
    set_crc(zip, i, crc32_combine(m->prefix_crc, m->streamed_crc, size - m->streamed_from));
}

void close_stream(ZipSource* zip) {
  if (zip->file) fclose(zip->file);
  zip->file = nullptr;
  zip->file_member = -1;
}

// Up to `want` bytes of member i's data at the archive's current offset.
size_t read_data(ZipSource* zip, int i, char* out, size_t want) {
  ZipMember* m = &zip->members[i];
  const int64_t offset = zip->at - zip->layout.at[i].data_at;
  // Opens and seeks only on entering a member; later calls carry on from the handle's own
  // position, so the archive offset must advance by exactly what was returned.
  if (zip->file_member != i) {
    close_stream(zip);
    zip->file = open_member(zip, i);
    if (!zip->file) return 0;
    if (offset > 0 && file_seek(zip->file, offset) != 0) {
      zip->failed = true;
      return 0;
    }
    zip->file_member = i;
    m->streamed_from = m->streamed_to = offset;
    m->streamed_crc = 0;
  }
  size_t got = fread(out, 1, want, zip->file);
  zip->turn_read += (int64_t)got;
  if (got < want) {  // shorter than announced: the file shrank or cannot be read
    zip->failed = true;
    return 0;
  }
  if (!m->crc_known) m->streamed_crc = crc32_update(m->streamed_crc, out, got);
  m->streamed_to += (int64_t)got;
  if (m->streamed_to == zip->entries[i].size) {
    // file_member goes back to -1 here, before the last chunk is accepted. If the check below
    // fails, that chunk is not counted and the body ends short of the member's end.
    close_stream(zip);
    // Written to in place while it was read, it has another time now.
    if (!unchanged(zip, i)) return 0;
    settle_crc(zip, i);
  }
  return got;
}

void finish_job(ZipSource* zip) {
  const ZipCrcJob* job = &zip->jobs[zip->job_next];
  ZipMember* m = &zip->members[job->member];
  fclose(zip->job_file);
  zip->job_file = nullptr;
  // A job over the full size yields the final CRC. A shorter one is the part the range skipped,
  // and settle_crc completes it at once if the stream has already reached the end.
  if (job->upto == zip->entries[job->member].size) {
    set_crc(zip, job->member, zip->job_crc);
  } else {
    m->prefix_known = true;
    m->prefix_crc = zip->job_crc;
    settle_crc(zip, job->member);
  }
  zip->job_next++;
}

// 64-bit FNV-1a; the running hash is passed in, so fields can be chained.
uint64_t fnv1a(uint64_t hash, const void* data, size_t n) {
  for (size_t i = 0; i < n; i++) hash = (hash ^ ((const unsigned char*)data)[i]) * 0x100000001b3ull;
  return hash;
}

}  // namespace

ZipSource* zip_source_make(const ShareSession* session, bool open_each, uint64_t chosen) {
  ZipSource* zip = (ZipSource*)malloc(sizeof(ZipSource));
  if (!zip) return nullptr;
  zip->count = 0;
  zip->file = zip->job_file = nullptr;
  zip->file_member = -1;
  zip->job_count = zip->job_next = 0;
  zip->turn_read = 0;
  zip->waiting = zip->failed = false;
  char(*names)[ZIP_NAME_SIZE] = (char(*)[ZIP_NAME_SIZE])malloc(sizeof(char[ZIP_NAME_SIZE]) * ZIP_MAX_ENTRIES);
  // The count is read once, so the check and the loop see the same list. With 3 files listed,
  // chosen = 8 (bit 3) is refused; the test against 64 avoids a shift by the full width, which is
  // undefined.
  const int listed = session->file_count.load();
  // A chosen entry past the list or taken out of it: not the archive that was asked for.
  bool refused = listed < 64 && (chosen >> listed) != 0;
  for (int f = 0; names && !refused && f < listed && f < ZIP_MAX_ENTRIES; f++) {
    const bool wanted = chosen == 0 || (chosen >> f & 1);
    if (!wanted) continue;
    if (!session_file_listed(session, f)) {
      refused = chosen != 0;
      continue;
    }
    FileInfo info = {0, 0, 0};
    bool there = false;
    if (open_each) {
      FILE* file = file_open_read(session->files[f], &info);
      if (file) fclose(file);
      there = file != nullptr;
    } else {
      there = path_kind(session->files[f], &info.size) == PATH_FILE;
    }
    // Of every file, one that is not there is left out, as the page's link would fail; of a
    // chosen set, the set is refused.
    if (!there) {
      refused = chosen != 0;
      continue;
    }
    const int i = zip->count++;
    ZipMember* m = &zip->members[i];
    // Borrowed from the session, not copied, so the session must outlive the ZipSource.
    m->path = session->files[f];
    m->file_index = f;
    m->change = info.change;
    char* copy = strdup(session->files[f]);
    const char* base = copy ? base_name(copy) : "";
    size_t len = utf8_whole_prefix(base, strlen(base), ZIP_NAME_SIZE - 8);  // room for " (32)"
    memcpy(names[i], base, len);
    names[i][len] = '\0';
    free(copy);
    zip->entries[i].size = info.size;
    zip->entries[i].mtime = info.mtime;
    if (open_each) dos_stamp_of(info.mtime, &zip->entries[i]);
  }
  if (names) zip_unique_names(names, zip->count);
  for (int i = 0; names && i < zip->count; i++) {
    ZipMember* m = &zip->members[i];
    memcpy(m->name, names[i], ZIP_NAME_SIZE);
    // Points into this same allocation, so a ZipSource must not be copied or moved as raw bytes.
    zip->entries[i].name = m->name;
    zip->entries[i].name_len = strlen(m->name);
    const KnownCrc* k = &session->file_crcs[m->file_index];
    // A remembered CRC counts only if size and both times still match. An empty member needs no
    // reading, as the CRC-32 of no bytes is 0.
    m->crc_known = zip->entries[i].size == 0 || (k->known && k->size == zip->entries[i].size &&
                                                 k->mtime == zip->entries[i].mtime && k->change == m->change);
    // May hold an outdated value when crc_known is false; zip_source_read checks that flag before
    // building any piece that carries a CRC.
    zip->crcs[i] = zip->entries[i].size == 0 ? 0 : k->crc;
    m->streamed_from = -1;
    m->streamed_to = 0;
    m->prefix_known = false;
  }
  const bool planned = names && !refused && zip->count > 0 && zip_plan(zip->entries, zip->count, &zip->layout) == 0;
  free(names);
  if (!planned) {
    free(zip);
    return nullptr;
  }
  return zip;
}

void zip_source_free(ZipSource* zip) {
  if (!zip) return;
  close_stream(zip);
  if (zip->job_file) fclose(zip->job_file);
  free(zip);
}

uint64_t zip_source_identity(const ZipSource* zip) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (int i = 0; i < zip->count; i++) {
    const ZipEntry* e = &zip->entries[i];
    const ZipMember* m = &zip->members[i];
    hash = fnv1a(hash, &m->file_index, sizeof m->file_index);
    // The NUL is hashed too, so that text cannot slide between neighbouring strings: "ab", "c"
    // differs from "a", "bc".
    hash = fnv1a(hash, m->path, strlen(m->path) + 1);
    hash = fnv1a(hash, e->name, e->name_len + 1);
    hash = fnv1a(hash, &e->size, sizeof e->size);
    hash = fnv1a(hash, &e->mtime, sizeof e->mtime);
    hash = fnv1a(hash, &zip->members[i].change, sizeof zip->members[i].change);
  }
  return hash;
}

void zip_source_stamp(const ZipSource* zip, FileStamp* stamp) {
  const uint64_t hash = zip_source_identity(zip);
  snprintf(stamp->etag, sizeof stamp->etag, "\"zip-%016llx\"", (unsigned long long)hash);
  // Another member's change need not move the newest time: only the tag validates a range.
  snprintf(stamp->last_modified, sizeof stamp->last_modified, "%.*s", (int)sizeof stamp->last_modified - 1,
           stamp->etag);
}

// The translated text is itself the format string, so it must take exactly one int; a longer
// result is cut to fit.
void archive_name(char out[ARCHIVE_NAME_SIZE], int files, const UiText* text) {
  snprintf(out, ARCHIVE_NAME_SIZE, text->archive_name, files);
}

// Leaves open files and per-member stream state as they are, so call it once, on a freshly made
// source, before the first read.
void zip_source_start(ZipSource* zip, int64_t first, int64_t last) {
  zip->at = first;
  zip->end = last + 1;
  zip->job_count = zip->job_next = 0;
  // The member the range starts in carries the first CRC the range needs: it goes first.
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < zip->count; i++) {
      const ZipEntryPlace* p = &zip->layout.at[i];
      const int64_t data_end = p->descriptor_at;
      const bool inside = first > p->data_at && first < data_end;
      // A range starting at or before data_at streams the data whole and needs no job. For data at
      // 100 to 1100, a start at 500 queues the first 400 bytes, and a start at 1100 queues all
      // 1000. A member passes in only one of the two passes, so jobs cannot overflow.
      if (zip->members[i].crc_known || first <= p->data_at || inside != (pass == 0)) continue;
      const bool carried = (first < p->descriptor_at + p->descriptor_len && zip->end > p->descriptor_at) ||
                           (first < p->central_at + p->central_len && zip->end > p->central_at);
      if (!carried) continue;
      zip->jobs[zip->job_count++] = {i, inside ? first - p->data_at : zip->entries[i].size};
    }
  }
}

size_t zip_source_read(ZipSource* zip, char* out, size_t cap) {
  zip->waiting = false;
  size_t n = 0;
  while (n < cap && zip->at < zip->end && !zip->failed) {
    const ZipPiece piece = zip_piece_at(&zip->layout, zip->at);
    int64_t piece_end = piece.at + piece.length;
    if (piece_end > zip->end) piece_end = zip->end;
    size_t want = cap - n;
    if ((int64_t)want > piece_end - zip->at) want = (size_t)(piece_end - zip->at);
    if (piece.kind == ZIP_DATA) {
      size_t got = read_data(zip, piece.entry, out + n, want);
      // Zero means failure here; bytes already gathered from earlier pieces in this call are still
      // returned.
      if (got == 0) break;
      n += got;
      zip->at += (int64_t)got;
      continue;
    }
    if (zip_piece_needs_crc(piece) && !zip->members[piece.entry].crc_known) {
      // Set only when nothing was produced. Otherwise the caller gets the bytes at hand first, and
      // the next call reports the wait.
      zip->waiting = n == 0;
      break;
    }
    zip_piece_bytes(&zip->layout, zip->entries, zip->crcs, piece, zip->piece);
    // The piece is rebuilt whole each time because a range or a full buffer may split it: at
    // offset 1106 in a piece starting at 1100, copying begins at its byte 6.
    memcpy(out + n, zip->piece + (zip->at - piece.at), want);
    n += want;
    zip->at += (int64_t)want;
  }
  return n;
}

void zip_source_step(ZipSource* zip) {
  // If the stream read 200 KB this turn, 56 KB remain for jobs. The result can be negative after a
  // large read, and the loop then does nothing. Clearing turn_read opens the next turn's count, so
  // this must run even when no job is queued.
  int64_t budget = ZIP_TURN_BYTES - zip->turn_read;
  zip->turn_read = 0;
  while (budget > 0 && zip_source_has_steps(zip)) {
    const ZipCrcJob* job = &zip->jobs[zip->job_next];
    if (zip->members[job->member].crc_known) {  // the stream got there first
      zip->job_next++;
      continue;
    }
    if (!zip->job_file) {
      zip->job_file = open_member(zip, job->member);
      if (!zip->job_file) return;
      zip->job_done = 0;
      zip->job_crc = 0;
    }
    int64_t want = job->upto - zip->job_done;
    if (want > ZIP_STEP_SIZE) want = ZIP_STEP_SIZE;
    if (want > budget) want = budget;
    size_t got = fread(zip->step, 1, (size_t)want, zip->job_file);
    // The size matched when the file was opened, so a short read means it shrank or failed.
    if ((int64_t)got < want) {
      zip->failed = true;
      return;
    }
    zip->job_crc = crc32_update(zip->job_crc, zip->step, got);
    zip->job_done += want;
    budget -= want;
    if (zip->job_done == job->upto) finish_job(zip);
  }
}

bool zip_source_has_steps(const ZipSource* zip) { return !zip->failed && zip->job_next < zip->job_count; }
