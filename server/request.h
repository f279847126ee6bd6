// Reading a request and answering it: the request line, the routes, and the answer each route
// gets, described as a plain record that the connection carries out. Nothing here touches a
// socket. Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "server/download.h"
#include "server/upload.h"

const int REQUEST_SIZE = 2048;  // received request text, always NUL-terminated
const int METHOD_SIZE = 10;     // at most 9 bytes of method
const int PATH_SIZE = 256;      // at most 255 bytes of path
const int ANSWER_HEAD_SIZE = 1024;  // a formatted answer, or a download's header

// MISDIRECTED and FORBIDDEN are never given by route_path: request_guard turns requests into them.
enum Route {
  ROUTE_NONE,
  ROUTE_INDEX,
  ROUTE_DOWNLOAD,
  ROUTE_ARCHIVE,  // "/all" and "/all/<name>": every file in one ZIP archive
  ROUTE_SHUTDOWN,
  ROUTE_UPLOAD,
  ROUTE_MISDIRECTED,
  ROUTE_FORBIDDEN
};

// Splits the request at white space: the first token into method (cut to 9 bytes), the second
// into path (cut to 255 bytes); a missing token leaves its field empty.
void parse_request_line(const char* request, char method[METHOD_SIZE], char path[PATH_SIZE]);
// The route of a path without the receiving key ("/up/<name>" is ROUTE_UPLOAD, which is refused
// without the key). For ROUTE_DOWNLOAD, *index receives the list index or -1 when the
// number is negative or does not fit 32 bits (the caller also checks it against the list).
Route route_path(const char* path, int* index);
// Whether the request's head is complete (its blank line has arrived).
bool request_head_complete(const char* request);
// Where the body begins: the length of the request line and headers with their blank line, or
// 0 while the blank line has not arrived.
size_t request_head_length(const char* request);
// The request target (second token) as it arrived, uncut: its start, and its length in *len.
const char* request_target(const char* request, size_t* len);

enum AnswerKind {
  ANSWER_NONE,    // no answer: the connection closes
  ANSWER_BYTES,   // `bytes`, sent whole: a fixed text or `head`
  ANSWER_PAGE,    // `bytes` = `page`, sent whole
  ANSWER_FILE,    // `bytes` = the header in `head`, then the body from `download`
  ANSWER_UPLOAD,  // the body goes into `upload`; its outcome then gives the answer (answer_upload_end)
};

// What to do for one request. The connection sends `length` bytes at `bytes`, then for a file
// the chunks of `download`; for an upload it first feeds the body to `upload`.
struct Answer {
  AnswerKind kind;
  const char* bytes;
  size_t length;
  bool ends_session;   // "/shutdown": the session ends once this answer is out
  bool body_unread;    // the peer may still send a body that was not read: drain it before closing
  bool send_continue;  // ANSWER_UPLOAD: the peer waits for "100 Continue" before sending the body
  char* page;          // ANSWER_PAGE: heap, freed by answer_release
  DownloadSource download;
  UploadSink upload;
  char head[ANSWER_HEAD_SIZE];
};

// The answer to the `received` bytes at `request` (NUL-terminated after them: the head complete,
// or all that arrived; a NUL among them is a malformed head) from `peer`
// (an IPv4 address, for the receiving key's count of wrong tries): the index page, a download, an upload to take, the session-ended page, a fixed
// refusal, or no answer. An opened file or upload is counted in the session's transfers.
void answer_request(ShareSession* session, const char* request, size_t received, uint32_t peer, Answer* answer);
// The upload ended (its sink said stored or failed): the answer becomes its 201 or its refusal.
void answer_upload_end(Answer* answer);
// Frees what the answer holds: the page, the download's file (a download still open counts as
// cut, not completed), an upload that did not finish (its file is deleted). Counters are
// settled; the answer is then ANSWER_NONE.
void answer_release(Answer* answer, ShareSession* session);
