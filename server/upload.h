// Files the phone sends: "PUT /up/<name>" with the file's bytes as the body, written as they
// arrive into a hidden file in the session's upload folder and given their name once whole.
// A sink: it takes the body's bytes and says when the file is stored or has failed; it knows
// nothing of sockets. Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "core/session.h"
#include "server/answers.h"
#include "server/request_head.h"
#include "server/upload_name.h"

const int64_t UPLOAD_SPACE_MARGIN = 64LL << 20;  // what an upload must leave free on the disk
const int UPLOAD_NAME_TRIES = 1000;              // "name (2).ext" ... before giving up
const int UPLOAD_PATH_SIZE = FOLDER_PATH_SIZE + UPLOAD_NAME_SIZE + 32;

struct UploadSink {
  FILE* part;                          // the hidden file being written; null when none is open
  int64_t missing;                     // body bytes still to come
  int64_t received;                    // body bytes written so far
  int64_t length;                      // the body's announced length
  char name[UPLOAD_NAME_SIZE];         // the name asked for, made plain
  char part_path[UPLOAD_PATH_SIZE];    // the hidden file's path
  StatusAnswer status;                 // once ended: STATUS_CREATED, or why the file is not stored
  char stored_name[UPLOAD_NAME_SIZE];  // with 201: the name the file was stored under
};

enum UploadOpen {
  UPLOAD_TAKE,        // the sink takes the body
  UPLOAD_OFF,         // receiving is off
  UPLOAD_NO_LENGTH,   // no Content-Length, or a chunked body
  UPLOAD_BAD_LENGTH,  // a Content-Length that is no decimal number
  UPLOAD_BAD_NAME,    // a name that is not percent-encoded UTF-8
  UPLOAD_NO_SPACE,    // the disk lacks the length plus UPLOAD_SPACE_MARGIN, once the uploads in
                      // progress have the rest of their own lengths
  UPLOAD_NO_FILE,     // no file could be made in the folder
};
// Opens a sink for the body that follows `head`, under the percent-encoded `name`.
UploadOpen upload_open(ShareSession* session, const RequestHead* head, Span name, UploadSink* sink);

enum UploadStep {
  UPLOAD_MORE,    // the body is not whole yet
  UPLOAD_STORED,  // the file is in the folder under `stored_name`; status STATUS_CREATED
  UPLOAD_FAILED,  // the file is gone; `status` says why (STATUS_DISK_FULL, STATUS_NOT_STORED)
};
// Writes `n` body bytes (no more than `missing`); once the last has arrived, publishes the file
// under its name, or the first free "name (n).ext", never replacing a file.
UploadStep upload_take(UploadSink* sink, ShareSession* session, const char* data, size_t n);
// Removes the part files in the upload folder that no upload holds: what a FerryLink that
// ended mid-upload (a crash, a power cut) left behind. For when receiving starts.
void upload_remove_leftovers(const ShareSession* session);
// Drops an upload that did not finish: closes and deletes its file and settles the counters.
// Does nothing for a sink that holds no file.
void upload_abandon(UploadSink* sink, ShareSession* session);
