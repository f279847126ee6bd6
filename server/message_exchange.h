// Texts between the PC and the phone over HTTP. The PC's texts go out as Server-Sent Events on
// one long answer ("GET /events"): each kept text, oldest first, then each new one as the window
// sends it, its UTF-8 bytes in base64 so that no line break or byte of it can end or split an
// event. The phone's texts arrive as the body of "POST /r/<key>/text" and are kept whole once
// the body is whole and valid. No sockets here. Server thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "server/request_head.h"

inline constexpr char STREAM_KEEPALIVE[] = ":\n\n";
// Told to every open page as the session ends: it then takes its buttons away.
inline constexpr char STREAM_ENDED_EVENT[] = "event: ended\ndata: 1\n\n";
inline constexpr char MESSAGE_STORED_ANSWER[] = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";

inline constexpr char STREAM_PRIVATE_EVENT[] = "event: private\ndata:\n\n";
inline constexpr char STREAM_REKEY_EVENT[] = "event: rekey\ndata:\n\n";

// One stream's place among the PC's texts and the versions of the list.
struct MessageStream {
  uint32_t sent_id;       // the newest text sent on it (or that the phone said it had)
  uint32_t list_version;  // the version of the list its page shows (or was told of)
  char* event;            // heap: the event on its way out; null between events
  bool keyed;             // asked for under the session's key
  uint32_t code_epoch;    // the session's code_epoch when it was asked for
  bool ended;             // its last event is on its way: no text follows it
};

// The event that ends a stream whose page may no longer see the share: STREAM_PRIVATE_EVENT for
// one asked for without the key while the share is private, STREAM_REKEY_EVENT for one asked
// for under a key that is no longer the session's. Null while it may go on.
const char* message_stream_end_event(const MessageStream* stream, const ShareSession* session);

// The head of the stream, and after it the pause EventSource takes before it reconnects a broken
// one (`retry_ms`), NUL-terminated into `out`. Its length (< cap), or -1 when it does not fit.
int format_stream_head(char* out, size_t cap, int retry_ms);
// Where a stream starts: after the text a "Last-Event-ID: <stamp>.<n>" of this session names
// (a reconnecting EventSource sends the last id it saw); 0, every kept text, otherwise.
uint32_t stream_resume_after(const RequestHead* head, uint32_t stamp);
// The list version a stream's page shows: the query's "v" (the page writes the version it was
// built from), or the list's version now when there is none or it cannot be read.
uint32_t stream_list_version(const RequestHead* head, const ShareSession* session);
// Bytes of the event of a text of `length` bytes, without a NUL.
size_t message_event_size(size_t length);
// "id: <stamp>.<id>\ndata: <base64 of the text>\n\n" into `out`, NUL-terminated; its length, or 0
// when it does not fit `cap`.
size_t format_message_event(char* out, size_t cap, uint32_t stamp, uint32_t id, const char* bytes, size_t length);
// The stream's next event into stream->event (the previous one freed): first, when the list's
// version is not the stream's, "event: list" with the version (the page then fetches itself
// again); else the oldest kept text after sent_id. Its length; 0 when there is none newer (or
// memory is short).
size_t message_stream_next(MessageStream* stream, ShareSession* session);
// Whether the stream has an event to send: a newer text, or a list its page does not show.
bool message_stream_has_news(const MessageStream* stream, const ShareSession* session);
void message_stream_release(MessageStream* stream);

// What became of a text once its body was whole.
enum MessageOutcome {
  MESSAGE_NOT_KEPT,  // no memory for it (and so for a sink still open)
  MESSAGE_KEPT,
  MESSAGE_NOT_UTF8,
};

// A text arriving from the phone.
struct MessageSink {
  char* bytes;             // heap, `length` bytes; null when none is open
  size_t length;           // the body's announced length
  size_t received;         // bytes so far
  int64_t missing;         // bytes still to come
  MessageOutcome outcome;  // once whole
};

enum MessageOpen {
  MESSAGE_TAKE,        // the sink takes the body
  MESSAGE_OFF,         // receiving is off: only a phone let in may send
  MESSAGE_NO_LENGTH,   // no Content-Length, or a chunked body
  MESSAGE_BAD_LENGTH,  // a Content-Length that is no decimal number
  MESSAGE_TOO_LONG,    // over MESSAGE_LIMIT bytes
  MESSAGE_EMPTY,       // nothing to keep
  MESSAGE_NO_MEMORY,
};
MessageOpen message_sink_open(const ShareSession* session, const RequestHead* head, MessageSink* sink);
// Takes `n` body bytes (no more than `missing`); once the last has come the text is kept (or
// refused) and true is returned, with `outcome` set.
bool message_sink_take(MessageSink* sink, ShareSession* session, const char* data, size_t n);
void message_sink_release(MessageSink* sink);
