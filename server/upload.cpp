#include "server/upload.h"

#include <stdio.h>
#include <string.h>

#include "platform/file_store.h"
#include "platform/files.h"
#include "server/answers.h"
#include "server/connection.h"
#include "server/http_headers.h"

const char UPLOAD_PART_SUFFIX[] = ".ferrylink-part";

namespace {
const char CONTINUE_ANSWER[] = "HTTP/1.1 100 Continue\r\n\r\n";

void answer_status(Connection* c, int status, const char* name, int64_t now) {
  static_assert(DOWNLOAD_CHUNK_SIZE >= 1024, "status answers go out from the chunk");
  size_t len = format_status_answer(c->chunk, sizeof c->chunk, status, name);
  connection_answer(c, c->chunk, len, now);
}

bool join_path(char* out, size_t cap, const char* folder, const char* name, const char* suffix) {
  int len = snprintf(out, cap, "%s%c%s%s", folder, path_separator(), name, suffix);
  return len > 0 && (size_t)len < cap;
}

// Creates the hidden file under the first free "<name (n)>.ferrylink-part": two phones may send
// the same name at once.
FILE* create_part_file(Connection* c, const char* folder) {
  for (int n = 1; n <= UPLOAD_NAME_TRIES; n++) {
    char candidate[UPLOAD_NAME_SIZE];
    bool exists = false;
    if (!numbered_name(c->upload_name, n, candidate, sizeof candidate) ||
        !join_path(c->upload_path, sizeof c->upload_path, folder, candidate, UPLOAD_PART_SUFFIX))
      return nullptr;
    FILE* file = file_create_new(c->upload_path, &exists);
    if (file || !exists) return file;
  }
  return nullptr;
}

void settle_counters(Connection* c, ShareSession* session) {
  TransferStats* t = &session->transfers;
  t->upload_received.fetch_sub(c->upload_received);
  t->upload_total.fetch_sub(c->upload_total);
  t->uploads_active.fetch_sub(1);
}

// A failure after the file was created: the file goes, and the phone learns why.
void fail_upload(Connection* c, ShareSession* session, int status, int64_t now) {
  end_upload(c, session);
  c->body_pending = true;
  answer_status(c, status, nullptr, now);
}

// The body is whole: the file gets its name, or the first free numbered one, never replacing one.
void finish_upload(Connection* c, ShareSession* session, int64_t now) {
  FILE* file = c->upload;
  c->upload = nullptr;
  c->body_pending = false;  // the body has been read whole
  if (fclose(file) != 0) {  // the last bytes may not be on the disk
    file_delete(c->upload_path);
    settle_counters(c, session);
    answer_status(c, 507, nullptr, now);
    return;
  }
  char stored[UPLOAD_NAME_SIZE];
  char path[UPLOAD_PATH_SIZE];
  PublishResult result = PUBLISH_FAILED;
  for (int n = 1; n <= UPLOAD_NAME_TRIES; n++) {
    if (!numbered_name(c->upload_name, n, stored, sizeof stored) ||
        !join_path(path, sizeof path, session->upload_folder, stored, ""))
      break;
    result = file_publish(c->upload_path, path);
    if (result != PUBLISH_NAME_TAKEN) break;
  }
  settle_counters(c, session);
  if (result != PUBLISH_DONE) {
    file_delete(c->upload_path);
    answer_status(c, 500, nullptr, now);
    return;
  }
  file_mark_from_internet(path);
  session->transfers.uploads_completed.fetch_add(1);
  answer_status(c, 201, stored, now);
}

// Writes body bytes; finishes the upload when the last has arrived.
void write_body(Connection* c, ShareSession* session, const char* data, size_t n, int64_t now) {
  if (n > 0 && fwrite(data, 1, n, c->upload) != n) {
    fail_upload(c, session, 507, now);  // the disk is full (or failing)
    return;
  }
  c->upload_left -= (int64_t)n;
  c->upload_received += (int64_t)n;
  session->transfers.upload_received.fetch_add((int64_t)n);
  c->deadline = now + UPLOAD_IDLE_LIMIT_MS;
  if (c->upload_left == 0) finish_upload(c, session, now);
}
}  // namespace

void begin_upload(Connection* c, ShareSession* session, const char* encoded_name, size_t len, int64_t now) {
  c->body_pending = true;  // until the body has been read, an early answer must drain it
  char value[HEADER_VALUE_SIZE];
  int64_t length = 0;
  if (session->receiving.load() == 0) return connection_answer(c, FORBIDDEN_ANSWER, sizeof FORBIDDEN_ANSWER - 1, now);
  if (find_header(c->request, "Transfer-Encoding", value, sizeof value) ||
      !find_header(c->request, "Content-Length", value, sizeof value))
    return answer_status(c, 411, nullptr, now);
  if (!parse_length(value, &length) || !upload_name_from_path(encoded_name, len, c->upload_name))
    return answer_status(c, 400, nullptr, now);
  const char* folder = session->upload_folder;
  if (folder[0] == '\0' || make_folder(folder) != 0) return answer_status(c, 500, nullptr, now);
  int64_t free_bytes = folder_free_bytes(folder);
  if (free_bytes >= 0 && length > free_bytes - UPLOAD_SPACE_MARGIN) return answer_status(c, 413, nullptr, now);
  c->upload = create_part_file(c, folder);
  if (!c->upload) return answer_status(c, 500, nullptr, now);

  c->state = CONNECTION_RECEIVING;
  c->upload_total = length;
  c->upload_left = length;
  c->upload_received = 0;
  TransferStats* t = &session->transfers;
  shared_name_store(&t->upload_name, c->upload_name);
  t->upload_total.fetch_add(length);
  t->uploads_active.fetch_add(1);
  if (find_header(c->request, "Expect", value, sizeof value) && strcmp(value, "100-continue") == 0)
    net_send(c->socket, CONTINUE_ANSWER, sizeof CONTINUE_ANSWER - 1);  // curl waits for it before sending
  // Body bytes that came with the headers; anything past the announced length is not ours.
  size_t start = request_head_length(c->request);
  size_t early = start < (size_t)c->received ? (size_t)c->received - start : 0;
  if ((int64_t)early > length) early = (size_t)length;
  write_body(c, session, c->request + start, early, now);
}

void upload_receive(Connection* c, ShareSession* session, int64_t now) {
  size_t want = c->upload_left < DOWNLOAD_CHUNK_SIZE ? (size_t)c->upload_left : sizeof c->chunk;
  int got = net_recv(c->socket, c->chunk, (int)want);
  if (got == NET_AGAIN) return;
  if (got <= 0) {
    connection_release(c, session);  // the phone went away mid-file: its part is deleted
    return;
  }
  write_body(c, session, c->chunk, (size_t)got, now);
}

void end_upload(Connection* c, ShareSession* session) {
  if (!c->upload) return;
  fclose(c->upload);
  c->upload = nullptr;
  file_delete(c->upload_path);
  settle_counters(c, session);
}
