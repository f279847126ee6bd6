// FerryLink's server with receiving on, for bench/upload: the window that would switch it on is
// left out. Binds exactly PORT (no other), stores what arrives in FOLDER and prints nothing. Ends
// when STOP_FILE appears, after SECONDS (default 1800), or on SIGTERM / SIGINT. Each line on
// standard input is a text for the phone, put as the window's SEND puts one (bench/texts times
// its way to the phones' event streams), until an empty line or the input's end.
// Usage: upload_server PORT FOLDER STOP_FILE [SECONDS]
// Exit status: 0 after a stop, 2 for bad arguments, 3 when PORT could not be had.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "core/session.h"
#include "platform/args.h"
#include "platform/thread.h"
#include "server/listener.h"

namespace {
const int DEFAULT_SECONDS = 1800;               // a run whose script died still ends by itself
const int CHECK_MS = 100;                       // how often the stop file is looked for
const char BENCH_RECEIVE_KEY[] = "b2ench3key";  // bench/upload sends to /r/<this key>/up/

volatile sig_atomic_t stop_asked = 0;

void on_signal(int) { stop_asked = 1; }

bool exists(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

const int TEXTS_END_WAIT_MS = 5000;  // for the input's end once stopped, before leaving its reader

std::atomic<bool> texts_ended{false};

unsigned read_texts(void* arg) {
  ShareSession* session = (ShareSession*)arg;
  char* line = (char*)malloc(MESSAGE_LIMIT + 2);  // the text, its newline and the NUL
  while (line && fgets(line, MESSAGE_LIMIT + 2, stdin)) {
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') n--;
    if (n == 0) break;
    message_shelf_put(&session->messages, MESSAGE_TO_PHONE, line, n);
  }
  free(line);
  texts_ended.store(true);
  return 0;
}

// A whole decimal number in [low, high], else -1.
long read_number(const char* text, long low, long high) {
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  return end != text && *end == '\0' && v >= low && v <= high ? v : -1;
}
}  // namespace

int main(int argc, char** argv) {
  argv = command_line_utf8(&argc, argv);
  if (argc < 4 || argc > 5) return 2;
  long port = read_number(argv[1], 1, 65535);
  long seconds = argc == 5 ? read_number(argv[4], 1, 86400) : DEFAULT_SECONDS;
  if (port < 0 || seconds < 0 || strlen(argv[2]) >= FOLDER_PATH_SIZE) return 2;
  const char* stop_file = argv[3];

  ShareSession session;
  session_clear(&session);
  if (session_alloc_files(&session) != 0) return 1;
  session.running.store(1);
  session.receiving.store(1);
  memcpy(session.upload_folder, argv[2], strlen(argv[2]) + 1);
  memcpy(session.receive_key, BENCH_RECEIVE_KEY, sizeof BENCH_RECEIVE_KEY);
  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);

  // open_listener moves on to the next free port; the script sends only to the one it chose.
  if (open_listener(&session, (int)port) != 0) return 3;
  if (session.port != port) {
    stop_server(&session);
    return 3;
  }
  if (start_server_thread(&session) != 0) return 3;
  session.serving = 1;
  const ThreadHandle texts = thread_start(read_texts, &session);

  int64_t end_at = monotonic_ms() + seconds * 1000;
  while (!stop_asked && session.running.load() != 0 && monotonic_ms() < end_at && !exists(stop_file))
    sleep_ms(CHECK_MS);

  stop_server(&session);
  for (int waited = 0; texts && !texts_ended.load() && waited < TEXTS_END_WAIT_MS; waited += CHECK_MS)
    sleep_ms(CHECK_MS);
  // A reader still waiting on its input keeps the session's texts and may hold standard input's
  // lock, which exit would wait for: the process ends at once and takes both.
  if (texts && !texts_ended.load()) _Exit(0);
  if (texts) thread_join(texts);
  session_free_files(&session);
  return 0;
}
