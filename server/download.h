// File downloads: the answer to "/dl/N", and to "/all" with the archive zip_source makes, as a
// header and a source of body chunks, with single-range resumption. Knows nothing of sockets:
// the connection sends what it reads. Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "core/session.h"
#include "core/texts.h"
#include "server/request_head.h"

// A file's name (at most 255 UTF-16 units) goes into the header twice, quoted and
// percent-encoded: at most 12 bytes a unit (a 3-byte character, 3 quoted and 9 encoded), 3,060
// in all, and the rest of the header stays under 400.
const int DOWNLOAD_HEADER_SIZE = 4096;

struct ZipSource;

// A download's body while it is sent: the open file and the bytes still to read, handed to the
// socket, received by the phone, and in all. The window counts what the phone received; the
// archive's in the transfer slot ARCHIVE_TRANSFER. All zero it holds nothing.
struct DownloadSource {
  FILE* file;             // null when there is no body (or it is the archive's)
  ZipSource* archive;     // the archive of every file ("download all"), or null
  bool counted;           // the window counts it, in file_index's counters (a HEAD request is not)
  int file_index;         // the list entry, or ARCHIVE_TRANSFER for the archive
  int64_t unread;         // body bytes not yet read from the file
  int64_t sent;           // body bytes handed to the connection's socket
  int64_t delivered;      // body bytes the phone has received, as far as is known (<= sent)
  int64_t length;         // body bytes in all
  bool ends_at_file_end;  // a 200, or a 206 that reaches the last byte
  // The body's place in the file, and the file as its ETag names it: what the phone has of it
  // is gathered over ranges and resumes (core/coverage.h).
  int64_t first;
  int64_t file_size;
  int64_t file_mtime;
};

enum DownloadStart {
  DOWNLOAD_BODY,         // the header, then the body from `source`
  DOWNLOAD_HEADER_ONLY,  // the header alone: a 416, or a range that could not be reached
  DOWNLOAD_NOT_FOUND,    // the file cannot be opened (or is no regular file)
  DOWNLOAD_FAILED,       // no header could be made: no answer
};

// Formats the answer header (200, 206 or 416) for a file of `size` bytes, with its stamp and
// the current time `date`. The name goes as filename="…" ('"' and '\' escaped) and then as
// filename*=UTF-8''… (RFC 5987: bytes other than attr-char as %XX), which browsers prefer and take
// without decoding "%25" in the name; control bytes are dropped from both, and both are cut at
// the same whole UTF-8 character if they do not fit. Returns the header's length (< `cap`), or -1
// if even an empty name does not fit. The archive of every file passes its own `content_type`
// and no Last-Modified (`with_date` false): its members' dates do not date the archive.
int format_download_header(char* out, size_t cap, const char* name, int64_t size, const FileStamp* stamp,
                           const char* date, const ByteRange* range,
                           const char* content_type = "application/octet-stream", bool with_date = true);

// Opens list entry `index` for the request with `head` (its Range and If-Range): the header into
// `header` (DOWNLOAD_HEADER_SIZE bytes, its length in *header_len) and, for DOWNLOAD_BODY, the
// open source, counted as a download in progress when `counted` (a HEAD request is not).
DownloadStart download_open(ShareSession* session, int index, const RequestHead* head, bool counted, char* header,
                            int* header_len, DownloadSource* source);
// Reads the next body chunk (at most `cap` bytes) into `out`. 0 at the end, on a read error, or
// while the archive waits for a CRC (download_waiting).
size_t download_read(DownloadSource* source, char* out, size_t cap);
// Whether the last read found nothing only because the archive's next bytes wait for a CRC: the
// body goes on once download_step has worked it out.
bool download_waiting(const DownloadSource* source);
// Once a loop turn: the archive's bounded CRC work for a resumed range. Nothing for a file.
void download_step(DownloadSource* source);
// Whether such work remains: the loop then turns without waiting.
bool download_has_steps(const DownloadSource* source);
// Counts `n` body bytes as handed to the socket.
void download_sent(DownloadSource* source, int64_t n);
// The phone has received `delivered` body bytes (kept within what was handed, never going back):
// the window's counters follow.
void download_delivered(DownloadSource* source, ShareSession* session, int64_t delivered);
// Whether every body byte has been handed to the socket.
bool download_handed_whole(const DownloadSource* source);
// Closes the file and settles the counters, counting a completed download when `completed` (the
// phone now has the whole file: server/delivery.h judges it), and then the file, or each member
// of the archive, as taken once more. Does nothing for a source that holds no file.
void download_close(DownloadSource* source, ShareSession* session, bool completed);
// The answer header (200, 206 or 416) of an archive of `size` bytes named `name` (ASCII):
// attachment with filename and filename* (percent-encoded UTF-8). Its length (< cap), or -1.
int format_archive_header(char* out, size_t cap, const char* name, int64_t size, const FileStamp* stamp,
                          const char* date, const ByteRange* range);
// The answer to "/all": the header into `header` (DOWNLOAD_HEADER_SIZE bytes) and for
// DOWNLOAD_BODY the source, counted in the session's archive slot when `counted`; its file name
// in `text`'s language. `chosen` as zip_source_make takes it: a set it refuses is not found.
DownloadStart archive_open(ShareSession* session, const RequestHead* head, const UiText* text, bool counted,
                           char* header, int* header_len, DownloadSource* source, uint64_t chosen = 0);
