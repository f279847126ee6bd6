#include "server/request.h"

#include <stdlib.h>
#include <string.h>

#include "core/texts.h"
#include "server/answers.h"
#include "server/index_page.h"
#include "server/page_cache.h"
#include "server/page_language.h"
#include "server/page_stamp.h"
#include "server/pin_page.h"
#include "server/receive_key.h"
#include "server/request_guard.h"
#include "server/route.h"
#include "server/thumbs.h"

static_assert(DOWNLOAD_HEADER_SIZE <= ANSWER_HEAD_SIZE, "a download's header is written into the answer");
static_assert(SHUTDOWN_ANSWER_SIZE <= ANSWER_HEAD_SIZE, "the session-ended page is written into the answer");
static_assert(STATUS_ANSWER_SIZE <= ANSWER_HEAD_SIZE, "status answers are written into the answer");
static_assert(OLD_PAGE_ANSWER_SIZE <= ANSWER_HEAD_SIZE, "the old page's answer is written into the answer");
static_assert(PIN_ANSWER_SIZE <= ANSWER_HEAD_SIZE, "a private share's pages are written into the answer");

namespace {
void send_bytes(Answer* a, const char* bytes, size_t length) {
  a->kind = ANSWER_BYTES;
  a->bytes = bytes;
  a->length = length;
}

void send_head(Answer* a, int length) {
  if (length > 0)
    send_bytes(a, a->head, (size_t)length);
  else
    a->kind = ANSWER_NONE;
}

void send_status(Answer* a, StatusAnswer status, const char* name) {
  send_head(a, format_status_answer(a->head, sizeof a->head, status, name));
}

const int USER_AGENT_SIZE = 1024;
const unsigned PAGE_ANSWER_METHODS = method_bit(METHOD_GET) | method_bit(METHOD_HEAD);
const char OPEN_PAGE_ANSWER[] =
    "HTTP/1.1 303 See Other\r\nLocation: /\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

void answer_index_page(Answer* a, ShareSession* session, const RequestHead* head, const UiText* text, bool keyed) {
  char agent[USER_AGENT_SIZE];
  const Span found = head_header(head, "User-Agent");
  const size_t agent_len = found.len < sizeof agent ? found.len : sizeof agent - 1;
  if (found.at) memcpy(agent, found.at, agent_len);
  agent[agent_len] = '\0';
  const bool chromium = found.at && is_chromium(agent);
  size_t len = 0;
  a->page = session->pages ? page_cache_answer(session->pages, session, text, keyed, chromium, &len)
                           : build_index_answer(session, text, keyed, chromium, &len);
  if (!a->page) return;
  a->kind = ANSWER_PAGE;
  a->bytes = a->page;
  a->length = len;
}

// A HEAD request gets the same answer, body included, but is no download the window counts.
// ARCHIVE_TRANSFER as the index is the archive of the `chosen` files (0: of every file).
void answer_download(Answer* a, ShareSession* session, int index, const RequestHead* head, const UiText* text,
                     uint64_t chosen = 0) {
  int header_len = 0;
  const bool counted = head->method == METHOD_GET;
  const DownloadStart start =
      index == ARCHIVE_TRANSFER ? archive_open(session, head, text, counted, a->head, &header_len, &a->download, chosen)
                                : download_open(session, index, head, counted, a->head, &header_len, &a->download);
  switch (start) {
    case DOWNLOAD_BODY:
      a->kind = ANSWER_FILE;
      a->bytes = a->head;
      a->length = (size_t)header_len;
      return;
    case DOWNLOAD_HEADER_ONLY: return send_bytes(a, a->head, (size_t)header_len);
    case DOWNLOAD_NOT_FOUND: return send_bytes(a, NOT_FOUND_ANSWER, sizeof NOT_FOUND_ANSWER - 1);
    case DOWNLOAD_FAILED: return;
  }
}

// From the thumbnails made so far, at the edge the query asks for, or 503 while it is being
// made: the server never waits for one. The answer is the request's own copy, as the cache may
// let the thumbnail go while the answer is still being sent.
void answer_thumb(Answer* a, ShareSession* session, int index, const RequestHead* head) {
  size_t length = 0, head_length = 0;
  const int edge = thumb_edge_asked(head->target.at, head->target.len);
  switch (thumbs_lookup(session->thumbs, index, edge, &a->page, &length, &head_length)) {
    case THUMB_READY:
      a->kind = ANSWER_PAGE;
      a->bytes = a->page;
      a->length = head->method == METHOD_HEAD ? head_length : length;
      return;
    case THUMB_PENDING: return send_bytes(a, THUMB_PENDING_ANSWER, sizeof THUMB_PENDING_ANSWER - 1);
    case THUMB_NONE: return send_bytes(a, NOT_FOUND_ANSWER, sizeof NOT_FOUND_ANSWER - 1);
  }
}

void answer_upload(Answer* a, ShareSession* session, const RequestHead* head, Span name) {
  switch (upload_open(session, head, name, &a->upload)) {
    case UPLOAD_TAKE: break;
    case UPLOAD_OFF: return send_bytes(a, FORBIDDEN_ANSWER, sizeof FORBIDDEN_ANSWER - 1);
    case UPLOAD_NO_LENGTH: return send_status(a, STATUS_LENGTH_REQUIRED, nullptr);
    case UPLOAD_BAD_LENGTH: return send_status(a, STATUS_BAD_LENGTH, nullptr);
    case UPLOAD_BAD_NAME: return send_status(a, STATUS_BAD_NAME, nullptr);
    case UPLOAD_NO_SPACE: return send_status(a, STATUS_TOO_LARGE, nullptr);
    case UPLOAD_NO_FILE: return send_status(a, STATUS_NOT_STORED, nullptr);
  }
  a->kind = ANSWER_UPLOAD;
  a->send_continue = span_is(head_header(head, "Expect"), "100-continue");
}

// A method the path does not serve. A page of another site would have to ask before it sends
// a file (a CORS preflight): never granted.
void refuse_method(Answer* a, const RouteMatch* m, Method method) {
  if ((m->route == ROUTE_UPLOAD || m->route == ROUTE_MESSAGE_IN) && method == METHOD_OPTIONS)
    return send_bytes(a, FORBIDDEN_ANSWER, sizeof FORBIDDEN_ANSWER - 1);
  if (m->route == ROUTE_NONE && method != METHOD_PUT && method != METHOD_POST) return;  // as any unknown path
  send_head(a, format_method_not_allowed(a->head, sizeof a->head, m->methods));
}

// The PC's texts as they come, for as long as the phone listens (and may: message_stream_end_event);
// a HEAD learns the head alone.
void answer_events(Answer* a, ShareSession* session, const RequestHead* head, bool keyed) {
  send_head(a, format_stream_head(a->head, sizeof a->head, session->limits.stream_retry_ms));
  if (head->method == METHOD_HEAD || a->kind == ANSWER_NONE) return;
  a->kind = ANSWER_STREAM;
  a->stream.sent_id = stream_resume_after(head, session->messages.stamp);
  a->stream.list_version = stream_list_version(head, session);
  a->stream.keyed = keyed;
  a->stream.code_epoch = session->code_epoch.load();
}

void answer_message_in(Answer* a, ShareSession* session, const RequestHead* head) {
  switch (message_sink_open(session, head, &a->message_in)) {
    case MESSAGE_TAKE: a->kind = ANSWER_MESSAGE_IN; break;
    case MESSAGE_OFF: return send_bytes(a, FORBIDDEN_ANSWER, sizeof FORBIDDEN_ANSWER - 1);
    case MESSAGE_NO_LENGTH: return send_status(a, STATUS_LENGTH_REQUIRED, nullptr);
    case MESSAGE_BAD_LENGTH: return send_status(a, STATUS_BAD_LENGTH, nullptr);
    case MESSAGE_TOO_LONG: return send_status(a, STATUS_MESSAGE_TOO_LONG, nullptr);
    case MESSAGE_EMPTY: return send_status(a, STATUS_BAD_MESSAGE, nullptr);
    case MESSAGE_NO_MEMORY: return send_status(a, STATUS_NOT_STORED, nullptr);
  }
  a->send_continue = span_is(head_header(head, "Expect"), "100-continue");
}

void answer_shutdown(Answer* a, const UiText* text) {
  send_head(a, format_shutdown_answer(a->head, sizeof a->head, text));
  a->ends_session = a->kind != ANSWER_NONE;
}

// A route that would be served meets the key here, once: under the key only the right one
// passes (a wrong one is counted), a path that needs the key is refused without it, and so is
// every path of a private share. A refused page of a private share asks for the PIN; a key that
// was not looked at, for want of pace, waits.
Route check_key(ShareSession* session, uint32_t peer, const RouteMatch* m, int64_t now, KeyCheck* verdict) {
  *verdict = KEY_RIGHT;
  if (m->keyed) *verdict = check_receive_key(session, peer, m->key.at, m->key.len, now);
  const bool private_share = session->private_share.load() != 0;
  const bool refused =
      m->keyed ? *verdict != KEY_RIGHT : m->key_use == KEY_NEEDED || (m->key_use == KEY_WHEN_PRIVATE && private_share);
  if (!refused) return m->route;
  if (*verdict == KEY_SLOWED) return ROUTE_SLOWED;
  return private_share && m->methods == PAGE_ANSWER_METHODS ? ROUTE_ASK_PIN : ROUTE_FORBIDDEN;
}

// A PIN typed on a private share's page: the right one leads to the keyed page. An open share
// asks for none, and its page is the plain address.
void answer_pin(Answer* a, ShareSession* session, const RequestHead* head, uint32_t peer, int64_t now,
                const UiText* text) {
  if (session->private_share.load() == 0) return send_bytes(a, OPEN_PAGE_ANSWER, sizeof OPEN_PAGE_ANSWER - 1);
  const PinSpan pin = pin_of_target(head->target.at, head->target.len);
  // Nothing typed is no guess.
  if (pin.len == 0) return send_head(a, format_pin_page(a->head, sizeof a->head, text, PIN_NOTE_NONE));
  switch (check_pin(session, peer, pin.at, pin.len, now)) {
    case KEY_RIGHT: return send_head(a, format_pin_redirect(a->head, sizeof a->head, session->receive_key));
    case KEY_SLOWED: return send_head(a, format_slowed_page(a->head, sizeof a->head, text));
    case KEY_WRONG:
    case KEY_OLD:
    case KEY_REFUSED: return send_head(a, format_pin_page(a->head, sizeof a->head, text, PIN_NOTE_WRONG));
  }
}
}  // namespace

void answer_clear(Answer* a) { memset(a, 0, sizeof *a); }

void answer_request(ShareSession* session, const RequestHead* head, uint32_t peer, Answer* a, int64_t now_ms,
                    int peer_bodies) {
  answer_clear(a);
  // Only an upload reads the body; a head that cannot be read may hide one.
  a->body_unread = head->body_follows || head->verdict == HEAD_MALFORMED;
  // A head that readers could read apart (a Host hidden from one of them) is believed by none.
  switch (head->verdict) {
    case HEAD_TOO_LARGE: return send_bytes(a, HEADERS_TOO_LARGE_ANSWER, sizeof HEADERS_TOO_LARGE_ANSWER - 1);
    case HEAD_MALFORMED: return send_bytes(a, MALFORMED_REQUEST_ANSWER, sizeof MALFORMED_REQUEST_ANSWER - 1);
    case HEAD_READABLE:
    case HEAD_INCOMPLETE: break;  // one cut short is answered as it stands: the guard refuses it
  }
  RouteMatch match;
  match_route(head, &match);
  Route route = guard_route(head, match.route);
  if (route == match.route && !(match.methods & method_bit(head->method)))
    return refuse_method(a, &match, head->method);
  KeyCheck verdict = KEY_RIGHT;
  if (route == match.route) route = check_key(session, peer, &match, now_ms, &verdict);
  const UiText* text = web_text(head);
  // A page of an ended session may name an index that now holds another file: it takes nothing.
  if (route == match.route && route != ROUTE_NONE && check_page_stamp(head, session->page_stamp) == STAMP_OTHER_SESSION)
    return send_head(a, format_old_page_answer(a->head, sizeof a->head, text));
  // Refused before a part file is made: cutting a body once it has begun costs the server more.
  if ((route == ROUTE_UPLOAD || route == ROUTE_MESSAGE_IN) && peer_bodies >= PEER_UPLOADS)
    return send_bytes(a, BODIES_PAST_SHARE_ANSWER, sizeof BODIES_PAST_SHARE_ANSWER - 1);
  switch (route) {
    case ROUTE_INDEX: return answer_index_page(a, session, head, text, match.keyed);
    case ROUTE_THUMB: return answer_thumb(a, session, match.index, head);
    case ROUTE_DOWNLOAD:
      // A file taken out keeps its index, which then names nothing: 404, as a file that went.
      if (match.index >= 0 && match.index < session->file_count && !session_file_listed(session, match.index))
        return send_bytes(a, NOT_FOUND_ANSWER, sizeof NOT_FOUND_ANSWER - 1);
      if (match.index >= 0 && match.index < session->file_count) answer_download(a, session, match.index, head, text);
      return;  // an index outside the list gets no answer
    case ROUTE_ARCHIVE:
      if (match.chosen_unreadable) return send_bytes(a, NOT_FOUND_ANSWER, sizeof NOT_FOUND_ANSWER - 1);
      return answer_download(a, session, ARCHIVE_TRANSFER, head, text, match.chosen);
    case ROUTE_SHUTDOWN: return answer_shutdown(a, text);
    case ROUTE_UPLOAD: return answer_upload(a, session, head, match.name);
    case ROUTE_EVENTS: return answer_events(a, session, head, match.keyed);
    case ROUTE_MESSAGE_IN: return answer_message_in(a, session, head);
    case ROUTE_MISDIRECTED: return send_bytes(a, MISDIRECTED_ANSWER, sizeof MISDIRECTED_ANSWER - 1);
    case ROUTE_FORBIDDEN: return send_bytes(a, FORBIDDEN_ANSWER, sizeof FORBIDDEN_ANSWER - 1);
    case ROUTE_PIN: return answer_pin(a, session, head, peer, now_ms, text);
    case ROUTE_ASK_PIN:
      return send_head(
          a, format_pin_page(a->head, sizeof a->head, text, verdict == KEY_OLD ? PIN_NOTE_CHANGED : PIN_NOTE_NONE));
    case ROUTE_SLOWED: return send_head(a, format_slowed_page(a->head, sizeof a->head, text));
    case ROUTE_NONE: return;  // served by no method: refuse_method answered it
  }
}

void answer_upload_end(Answer* a) {
  a->body_unread = a->upload.missing > 0;  // a write that failed leaves the rest of the body unread
  const StatusAnswer status = a->upload.status;
  send_status(a, status, status == STATUS_CREATED ? a->upload.stored_name : nullptr);
}

void answer_message_end(Answer* a) {
  a->body_unread = a->message_in.missing > 0;
  switch (a->message_in.outcome) {
    case MESSAGE_KEPT: return send_bytes(a, MESSAGE_STORED_ANSWER, sizeof MESSAGE_STORED_ANSWER - 1);
    case MESSAGE_NOT_UTF8: return send_status(a, STATUS_BAD_MESSAGE, nullptr);
    case MESSAGE_NOT_KEPT: return send_status(a, STATUS_NOT_STORED, nullptr);
  }
}

int64_t answer_body_missing(const Answer* a) {
  return a->kind == ANSWER_MESSAGE_IN ? a->message_in.missing : a->upload.missing;
}

void answer_release(Answer* a, ShareSession* session) {
  message_sink_release(&a->message_in);
  message_stream_release(&a->stream);
  download_close(&a->download, session, false);
  upload_abandon(&a->upload, session);
  free(a->page);
  answer_clear(a);
}
