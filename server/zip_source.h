// The bytes of the archive of every listed file ("download all"): any byte range of it, produced
// piece by piece from zip_layout (server/download.h answers with it). Each member's CRC-32 comes
// from its bytes as they stream; what a resumed range skips is read in bounded steps, one a loop
// turn, and the stream waits for such a CRC only when it reaches the bytes that carry it. A file
// that changed or vanished since the length was announced ends the body short. Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "core/session.h"
#include "core/texts.h"
#include "server/http_headers.h"
#include "server/zip_layout.h"

// File bytes one archive reads in a loop turn, the stream's and the CRC steps' together: what a
// file download sends in one.
const int64_t ZIP_TURN_BYTES = 256 * 1024;
const int ZIP_STEP_SIZE = 64 * 1024;  // one read of a CRC step
const int ARCHIVE_NAME_SIZE = 128;

struct ZipMember {
  const char* path;  // the session's; the list does not change while the server runs
  int file_index;    // its list entry, for the session's known CRCs
  int64_t change;    // the file's change time when the layout was made (platform/files.h)
  char name[ZIP_NAME_SIZE];
  bool crc_known;
  // This answer's stream of the member's data: [streamed_from, streamed_to) and its CRC;
  // streamed_from is -1 until the stream reaches the member.
  int64_t streamed_from;
  int64_t streamed_to;
  uint32_t streamed_crc;
  // The CRC of the bytes before streamed_from, for a range that starts inside the member.
  bool prefix_known;
  uint32_t prefix_crc;
};

// One member's CRC still to read: its first `upto` bytes (all of them, or what the range skips).
struct ZipCrcJob {
  int member;
  int64_t upto;
};

struct ZipSource {
  int count;
  ZipMember members[ZIP_MAX_ENTRIES];
  ZipEntry entries[ZIP_MAX_ENTRIES];
  uint32_t crcs[ZIP_MAX_ENTRIES];
  ZipLayout layout;
  KnownCrc* known;  // the session's, by list entry, where the answer keeps the CRCs it works out
  int64_t at;       // the next archive offset to produce
  int64_t end;      // one past the range's last byte
  FILE* file;       // the member being streamed, or null
  int file_member;
  ZipCrcJob jobs[ZIP_MAX_ENTRIES];
  int job_count;
  int job_next;
  FILE* job_file;  // the current job's, or null
  int64_t job_done;
  uint32_t job_crc;
  int64_t turn_read;  // file bytes the stream read since the last step
  bool waiting;       // the last read stopped at bytes whose CRC is not known yet
  bool failed;        // a member changed, vanished or could not be read: the body ends short
  unsigned char piece[ZIP_PIECE_SIZE];
  unsigned char step[ZIP_STEP_SIZE];
};

// The archive's members as the session's list stands now: each listed file that is there, under
// its base name made distinct, with its size and times. `chosen` (bit i for list entry i) keeps
// exactly those entries, in the list's order; 0 keeps every one. Heap (zip_source_free), null when
// no file is there, when a chosen entry is not listed or not there, or when memory is short.
// `open_each` opens every file for its stamp, as an answer must; without it the size is read
// from the file's metadata alone (for the page's figure).
ZipSource* zip_source_make(const ShareSession* session, bool open_each, uint64_t chosen = 0);
void zip_source_free(ZipSource* zip);
// A strong entity tag of every member's name, size and times; no date validates a range.
void zip_source_stamp(const ZipSource* zip, FileStamp* stamp);
// What the archive is made of, as a number: a hash of every member's list entry, path, name, size
// and times, so that two chosen sets of look-alike files never share it.
uint64_t zip_source_identity(const ZipSource* zip);
// The archive's file name in the text's language ("12 files from FerryLink.zip"), NUL-terminated.
void archive_name(char out[ARCHIVE_NAME_SIZE], int files, const UiText* text);
// Produces [first, last] of the archive from now on, and plans the CRC steps for the members
// whose CRC the range carries but whose data it does not hold from the start.
void zip_source_start(ZipSource* zip, int64_t first, int64_t last);
// The next bytes of the range, at most `cap`. 0 at its end, when it failed, or while the next
// bytes wait for a CRC (zip->waiting).
size_t zip_source_read(ZipSource* zip, char* out, size_t cap);
// Once a loop turn: reads for the planned CRCs what the turn leaves of ZIP_TURN_BYTES after the
// stream's own reads.
void zip_source_step(ZipSource* zip);
// Whether CRC steps remain.
bool zip_source_has_steps(const ZipSource* zip);
