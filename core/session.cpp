#include "core/session.h"

#include <stdlib.h>
#include <string.h>

void session_clear(ShareSession* session) {
  session->port = 0;
  session->listen_socket = NET_INVALID_SOCKET;
  session->files = nullptr;
  session->file_count = 0;
  session->running.store(0);
  session->server_thread = 0;
  session->serving = 0;
  transfers_clear(&session->transfers);
  session->receiving.store(0);
  session->upload_folder[0] = '\0';
  session->limits = {RECEIVE_LIMIT_MS, SEND_LIMIT_MS, UPLOAD_IDLE_LIMIT_MS, UPLOAD_FLOOR_WINDOW_MS,
                     UPLOAD_FLOOR_BYTES_PER_S};
}

int session_alloc_files(ShareSession* session) {
  session->files = (char**)calloc(MAX_FILES, sizeof(char*));
  return session->files ? 0 : -1;
}

int session_add_path(ShareSession* session, const char* path) {
  if (session->file_count >= MAX_FILES) return -1;
  size_t len = strlen(path) + 1;
  char* copy = (char*)malloc(len);
  if (!copy) return -1;  // a slot never holds a null pointer
  memcpy(copy, path, len);
  session->files[session->file_count++] = copy;
  return 0;
}

void session_remove_path(ShareSession* session, int index) {
  if (index < 0 || index >= session->file_count) return;
  free(session->files[index]);
  for (int i = index; i + 1 < session->file_count; i++) session->files[i] = session->files[i + 1];
  session->files[--session->file_count] = nullptr;
}

void session_free_files(ShareSession* session) {
  if (!session->files) return;
  for (int i = 0; i < session->file_count; i++) free(session->files[i]);
  free(session->files);
  session->files = nullptr;
  session->file_count = 0;
}
