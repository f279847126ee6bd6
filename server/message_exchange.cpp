/*
 * Turns the texts on the session's message shelf into Server-Sent Events for the phone, and
 * collects the phone's request bodies onto that same shelf. Going out, message_stream_next builds
 * one heap event at a time inside the stream, and the list_version and sent_id it moves forward
 * decide what comes next. Coming in, message_sink_open checks the head and allocates the body,
 * then message_sink_take is fed until it returns true. Both records own heap memory, so a stream
 * or sink dropped early needs its release call.
 */
#include "server/message_exchange.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "server/page_stamp.h"

namespace {
const char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const size_t EVENT_FRAME = 34;  // "id: ", two numbers of up to 10 digits, ".", "\ndata: ", "\n\n"

// Rounds up to whole groups of three bytes: 3 bytes give 4 characters, 4 bytes give 8.
size_t base64_size(size_t length) { return (length + 2) / 3 * 4; }

// Writes base64_size(length) characters and no NUL; the caller must have made the room.
void base64_write(char* out, const unsigned char* in, size_t length) {
  size_t i = 0;
  for (; i + 3 <= length; i += 3, out += 4) {
    const uint32_t v = (uint32_t)in[i] << 16 | (uint32_t)in[i + 1] << 8 | in[i + 2];
    out[0] = BASE64[v >> 18];
    out[1] = BASE64[v >> 12 & 63];
    out[2] = BASE64[v >> 6 & 63];
    out[3] = BASE64[v & 63];
  }
  if (i == length) return;
  // One or two bytes are left, filled up with zero bits: the single byte 0x41 gives v = 0x410000,
  // indexes 16 and 16, and so "QQ==".
  const bool two = length - i == 2;
  const uint32_t v = (uint32_t)in[i] << 16 | (two ? (uint32_t)in[i + 1] << 8 : 0);
  out[0] = BASE64[v >> 18];
  out[1] = BASE64[v >> 12 & 63];
  out[2] = two ? BASE64[v >> 6 & 63] : '=';
  out[3] = '=';
}

// A decimal number of at most ten digits that fits 32 bits, all of [at, end).
bool read_u32(const char* at, const char* end, uint32_t* value) {
  // Ten digits reach 9999999999 at most, so the 64-bit sum cannot wrap before it is held against
  // UINT32_MAX.
  if (at == end || end - at > 10) return false;
  uint64_t v = 0;
  for (; at < end; at++) {
    if (*at < '0' || *at > '9') return false;
    v = v * 10 + (uint64_t)(*at - '0');
  }
  if (v > UINT32_MAX) return false;
  *value = (uint32_t)v;
  return true;
}
}  // namespace

int format_stream_head(char* out, size_t cap, int retry_ms) {
  const int len = snprintf(out, cap,
                           "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
                           "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\nretry: %d\n\n",
                           retry_ms);
  return len > 0 && (size_t)len < cap ? len : -1;
}

uint32_t stream_resume_after(const RequestHead* head, uint32_t stamp) {
  const Span id = head_header(head, "Last-Event-ID");
  if (!id.at) return 0;
  const char* dot = (const char*)memchr(id.at, '.', id.len);
  uint32_t their_stamp = 0, after = 0;
  // With stamp 7, "7.12" resumes after 12, while "8.12" and "7.1.2" start from 0.
  if (!dot || !read_u32(id.at, dot, &their_stamp) || !read_u32(dot + 1, id.at + id.len, &after)) return 0;
  return their_stamp == stamp ? after : 0;
}

uint32_t stream_list_version(const RequestHead* head, const ShareSession* session) {
  const Span v = query_parameter(head, "v");
  uint32_t version = 0;
  return v.at && read_u32(v.at, v.at + v.len, &version) ? version : session->list_version.load();
}

size_t message_event_size(size_t length) { return EVENT_FRAME + base64_size(length); }

size_t format_message_event(char* out, size_t cap, uint32_t stamp, uint32_t id, const char* bytes, size_t length) {
  const int frame = snprintf(out, cap, "id: %u.%u\ndata: ", (unsigned)stamp, (unsigned)id);
  const size_t data = base64_size(length);
  // The 3 is two newlines and the NUL. snprintf returns the length it wanted, so this also catches
  // a cut frame before base64_write, which checks no bounds.
  if (frame < 0 || (size_t)frame + data + 3 > cap) {
    if (cap > 0) out[0] = '\0';
    return 0;
  }
  base64_write(out + frame, (const unsigned char*)bytes, length);
  memcpy(out + frame + data, "\n\n", 3);
  return (size_t)frame + data + 2;
}

size_t message_stream_next(MessageStream* stream, ShareSession* session) {
  // Frees the event handed out last time, so the caller must be done with its bytes.
  message_stream_release(stream);
  if (stream->ended) return 0;
  const uint32_t version = session->list_version.load();
  if (version != stream->list_version) {
    const size_t LIST_EVENT_SIZE = 40;  // "event: list\ndata: ", ten digits, "\n\n" and a NUL
    stream->event = (char*)malloc(LIST_EVENT_SIZE);
    if (!stream->event) return 0;
    const int len = snprintf(stream->event, LIST_EVENT_SIZE, "event: list\ndata: %u\n\n", (unsigned)version);
    if (len <= 0 || (size_t)len >= LIST_EVENT_SIZE) return 0;
    // Moved only once the event is built, so a failed malloc leaves the list event due. A jump
    // from 4 to 6 makes one event, carrying 6.
    stream->list_version = version;
    return (size_t)len;
  }
  char* text = nullptr;
  size_t length = 0;
  const uint32_t id = message_shelf_next(&session->messages, MESSAGE_TO_PHONE, stream->sent_id, &text, &length);
  if (id == 0) return 0;
  const size_t cap = message_event_size(length) + 1;
  stream->event = (char*)malloc(cap);
  size_t written = 0;
  if (stream->event) written = format_message_event(stream->event, cap, session->messages.stamp, id, text, length);
  free(text);
  if (written == 0) return 0;
  // Left alone on the failures above, so the same text is tried again on the next call.
  stream->sent_id = id;
  return written;
}

bool message_stream_has_news(const MessageStream* stream, const ShareSession* session) {
  return session->list_version.load() != stream->list_version ||
         message_shelf_newest(&session->messages, MESSAGE_TO_PHONE) > stream->sent_id;
}

const char* message_stream_end_event(const MessageStream* stream, const ShareSession* session) {
  // A keyed stream goes on when the share turns private, and one without the key is untouched by a
  // new code_epoch.
  if (!stream->keyed && session->private_share.load() != 0) return STREAM_PRIVATE_EVENT;
  if (stream->keyed && stream->code_epoch != session->code_epoch.load()) return STREAM_REKEY_EVENT;
  return nullptr;
}

void message_stream_release(MessageStream* stream) {
  free(stream->event);
  stream->event = nullptr;
}

MessageOpen message_sink_open(const ShareSession* session, const RequestHead* head, MessageSink* sink) {
  *sink = {nullptr, 0, 0, 0, MESSAGE_NOT_KEPT};
  // The sink was overwritten above, so it must not hold a buffer on entry; after a refusal,
  // releasing it does nothing.
  if (session->receiving.load() == 0) return MESSAGE_OFF;
  if (head_header(head, "Transfer-Encoding").at || !head_header(head, "Content-Length").at) return MESSAGE_NO_LENGTH;
  if (!head->has_length) return MESSAGE_BAD_LENGTH;
  if (head->content_length > MESSAGE_LIMIT) return MESSAGE_TOO_LONG;
  if (head->content_length == 0) return MESSAGE_EMPTY;
  sink->bytes = (char*)malloc((size_t)head->content_length);
  if (!sink->bytes) return MESSAGE_NO_MEMORY;
  sink->length = (size_t)head->content_length;
  sink->missing = head->content_length;
  return MESSAGE_TAKE;
}

bool message_sink_take(MessageSink* sink, ShareSession* session, const char* data, size_t n) {
  if (!sink->bytes) return true;
  if ((int64_t)n > sink->missing) n = (size_t)sink->missing;  // anything past the length is not ours
  memcpy(sink->bytes + sink->received, data, n);
  sink->received += n;
  sink->missing -= (int64_t)n;
  if (sink->missing > 0) return false;
  // Checked on the whole body, since a character's bytes may be split between two calls.
  if (!message_acceptable(sink->bytes, sink->length))
    sink->outcome = MESSAGE_NOT_UTF8;
  else if (message_shelf_put(&session->messages, MESSAGE_FROM_PHONE, sink->bytes, sink->length) != 0)
    sink->outcome = MESSAGE_KEPT;
  else
    sink->outcome = MESSAGE_NOT_KEPT;
  // Closes the sink on each outcome; a later call then returns true at once and leaves the outcome
  // as it is.
  message_sink_release(sink);
  return true;
}

void message_sink_release(MessageSink* sink) {
  free(sink->bytes);
  sink->bytes = nullptr;
}
