// Answering a request from its head record: the route, the guard, the key, and the answer each
// route gets, described as a plain record that the connection carries out. Nothing here touches
// a socket. Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "server/download.h"
#include "server/request_head.h"
#include "server/message_exchange.h"
#include "server/upload.h"

const int ANSWER_HEAD_SIZE = 4096;  // a formatted answer, or a download's header
// The most bodies (uploads, texts) one address may be sending at once: the page sends its files
// one at a time, and a key holder who trickles many must not hold the table with them.
const int PEER_UPLOADS = 4;

enum AnswerKind {
  ANSWER_NONE,        // no answer: the connection closes
  ANSWER_BYTES,       // `bytes`, sent whole: a fixed text or `head`
  ANSWER_PAGE,        // `bytes` = `page` (the index page, a thumbnail), its `length` bytes sent
  ANSWER_FILE,        // `bytes` = the header in `head`, then the body from `download`
  ANSWER_UPLOAD,      // the body goes into `upload`; its outcome then gives the answer (answer_upload_end)
  ANSWER_MESSAGE_IN,  // the body goes into `message_in`; its outcome then gives the answer (answer_message_end)
  ANSWER_STREAM,      // `bytes` = the stream's head, then the events of `stream` for as long as it lasts
};

// What to do for one request; all zero (answer_clear) it holds nothing. The connection sends
// `length` bytes at `bytes`, then for a file the chunks of `download`; for an upload it first
// feeds the body to `upload`.
struct Answer {
  AnswerKind kind;
  const char* bytes;
  size_t length;
  bool ends_session;   // "/shutdown": the session ends once this answer is out
  bool body_unread;    // the head announced a body (or could not be read) that was not read: drain it before closing
  bool send_continue;  // ANSWER_UPLOAD: the peer waits for "100 Continue" before sending the body
  char* page;          // ANSWER_PAGE: heap, freed by answer_release
  DownloadSource download;
  UploadSink upload;
  MessageSink message_in;
  MessageStream stream;
  char head[ANSWER_HEAD_SIZE];
};

// Makes the answer hold nothing (ANSWER_NONE): for a record that has never held anything, or
// after answer_release.
void answer_clear(Answer* answer);
// The answer to the request whose head was read into `head` (whole, or all that arrived), from
// `peer` (an IPv4 address, for the receiving key's count of wrong tries), which is already sending
// `peer_bodies` uploads and texts (from PEER_UPLOADS on, another gets 429): the index page, a
// download, an upload to take, the session-ended page, a fixed refusal, or no answer. A method
// the path does not serve gets 405 (an OPTIONS to the upload path, a preflight, 403); on a path
// that serves nothing only PUT and POST get it, so that a body never meets a bare close. An opened file or upload is
// counted in the session's transfers. `now_ms` (monotonic) paces the wrong codes tried
// (server/receive_key.h). While the share is private every path but "/pin" needs the key: a page
// asked for without it gets 403 and the PIN's page (server/pin_page.h). An upload or a text from an
// address already sending `peer_bodies` >= PEER_UPLOADS bodies gets 429 before any part file is made.
void answer_request(ShareSession* session, const RequestHead* head, uint32_t peer, Answer* answer, int64_t now_ms = 0,
                    int peer_bodies = 0);
// The upload ended (its sink said stored or failed): the answer becomes its 201 or its refusal.
void answer_upload_end(Answer* answer);
// The text's body is whole: the answer becomes its 204 or its refusal.
void answer_message_end(Answer* answer);
// Body bytes an upload or a text still waits for.
int64_t answer_body_missing(const Answer* answer);
// Frees what the answer holds: the page, the download's file (a download still open counts as
// cut, not completed), an upload that did not finish (its file is deleted), a text's bytes, a
// stream's event. Counters are settled; the answer is then cleared (answer_clear).
void answer_release(Answer* answer, ShareSession* session);
