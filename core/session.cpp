/*
 * Keeps the record two threads work from: its starting state, the file list, the secret code and
 * the switches the server obeys. session_clear comes first, then session_alloc_files, since
 * session_add_path writes into the slots without testing that they exist. Additions, removals
 * marked while serving, and the receiving, private and running switches store their new state
 * first and raise the wake last, so the woken server finds the change already made. Key and PIN
 * are drawn together, and a failed draw leaves either the old pair or an empty one, not half of a
 * new one.
 */
#include "core/session.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/random.h"

namespace {
const char KEY_ALPHABET[] = "23456789abcdefghjkmnpqrstuvwxyz";
const char DIGITS[] = "0123456789";
}  // namespace

void session_clear(ShareSession* session) {
  session->port = 0;
  session->listen_socket = NET_INVALID_SOCKET;
  session->files = nullptr;
  session->file_count = 0;
  for (int64_t& size : session->file_sizes) size = -1;
  for (std::atomic<uint8_t>& removed : session->file_removed) removed.store(0);
  session->list_version.store(0);
  memset(&session->list_note, 0, sizeof session->list_note);
  session->running.store(0);
  session->server_thread = 0;
  session->serving = 0;
  transfers_clear(&session->transfers);
  coverage_clear(&session->coverage);
  session->receiving.store(0);
  session->upload_folder[0] = '\0';
  // Filled by position: these values must stand in the order of the ServerLimits members. They are
  // all plain integers, so two swapped entries would compile and merely set the wrong limits.
  session->limits = {RECEIVE_LIMIT_MS,         SEND_LIMIT_MS,       UPLOAD_IDLE_LIMIT_MS,  UPLOAD_FLOOR_WINDOW_MS,
                     UPLOAD_FLOOR_BYTES_PER_S, HOLD_PAST_SHARE_MS,  STALLED_ANSWER_MS,     CLOSE_LINGER_MS,
                     CLOSE_DRAIN_LIMIT_MS,     STREAM_KEEPALIVE_MS, ACCEPT_PAUSE_MS,       HOLD_LIMIT,
                     STREAM_RETRY_MS,          THUMB_RETRY_MS,      THUMB_RETRY_MOST_MS,   THUMB_PICTURE_MS,
                     WRONG_KEYS_BUDGET,        WRONG_PINS_BUDGET,   WRONG_TRY_INTERVAL_MS, WRONG_TRY_BURST};
  session->receive_key[0] = '\0';
  session->page_stamp[0] = '\0';
  session->pin[0] = '\0';
  session->code_epoch.store(0);
  session->private_share.store(0);
  memset(&session->wrong_keys, 0, sizeof session->wrong_keys);
  session->thumbs = nullptr;
  session->pages = nullptr;
  memset(session->file_crcs, 0, sizeof session->file_crcs);
  message_shelf_clear(&session->messages);
  session->server_failed.store(0);
  server_wake_clear(&session->wake);
  // Points into this same record, so the record must stay at one address from here on.
  session->messages.wake = &session->wake;
}

namespace {
// `count` characters of `alphabet` (its `letters` first bytes), each equally likely: the bytes at
// or above the largest multiple of `letters` below 256 are drawn again. 0, or -1 when the system
// gives no random bytes.
int draw_letters(char* out, int count, const char* alphabet, unsigned letters) {
  // The size of one batch of random bytes, not a limit on `count`: a longer text takes more
  // rounds.
  unsigned char bytes[RECEIVE_KEY_LENGTH];
  // For the 31 letters of the key, 256 % 31 = 8, so bytes from 248 up are refused; for the 10
  // digits the limit is 250. Without this, the first few characters of the alphabet would come up
  // more often than the rest.
  const unsigned limit = 256 - 256 % letters;
  // `i` moves only when a byte is accepted, so the loop draws fresh batches until `count`
  // characters are written, however many bytes are refused.
  for (int i = 0; i < count;) {
    if (random_bytes(bytes, sizeof bytes) != 0) return -1;
    for (size_t j = 0; j < sizeof bytes && i < count; j++)
      if (bytes[j] < limit) out[i++] = alphabet[bytes[j] % letters];
  }
  // `out` needs room for count + 1 bytes. A failed draw returns before this point and may leave
  // some characters without a NUL, so callers empty the buffer or drop it.
  out[count] = '\0';
  return 0;
}

// A new key and PIN into `key` and `pin`; -1 when the system gives no random bytes.
int draw_code(char* key, char* pin) {
  // The sizeof counts the closing NUL of the literal, hence the - 1: otherwise a NUL could be
  // drawn as a letter and cut the key short.
  if (draw_letters(key, RECEIVE_KEY_LENGTH, KEY_ALPHABET, sizeof KEY_ALPHABET - 1) != 0) return -1;
  return draw_letters(pin, PIN_LENGTH, DIGITS, sizeof DIGITS - 1);
}
}  // namespace

int session_make_receive_key(ShareSession* session) {
  if (draw_code(session->receive_key, session->pin) == 0) return 0;
  // The key may already be complete when the PIN's draw fails, so both are emptied: a key without
  // its PIN is not left behind.
  session->receive_key[0] = '\0';
  session->pin[0] = '\0';
  return -1;
}

int session_make_page_stamp(ShareSession* session) {
  if (draw_letters(session->page_stamp, PAGE_STAMP_LENGTH, KEY_ALPHABET, sizeof KEY_ALPHABET - 1) == 0) return 0;
  session->page_stamp[0] = '\0';
  return -1;
}

int session_redraw_code(ShareSession* session) {
  // Drawn into locals first, so a failure leaves the current code untouched and the lock is held
  // just for the copy, not while the system is asked for random bytes.
  char key[RECEIVE_KEY_SIZE], pin[PIN_SIZE];
  if (draw_code(key, pin) != 0) return -1;
  {
    std::lock_guard<std::mutex> hold(session->code_lock);
    memcpy(session->receive_key, key, sizeof key);
    memcpy(session->pin, pin, sizeof pin);
  }
  // Raised after the new code is in place: a thread that sees the new epoch and then reads the
  // code does not get the old one.
  session->code_epoch.fetch_add(1);
  return 0;
}

void session_read_code(ShareSession* session, char* key, char* pin) {
  // Both copies are made under one hold of the lock, so a key and PIN asked for together belong to
  // the same code, even during a redraw.
  std::lock_guard<std::mutex> hold(session->code_lock);
  if (key) memcpy(key, session->receive_key, RECEIVE_KEY_SIZE);
  if (pin) memcpy(pin, session->pin, PIN_SIZE);
}

int session_address(ShareSession* session, const char* url, char* out, size_t cap) {
  char key[RECEIVE_KEY_SIZE];
  session_read_code(session, key, nullptr);
  // With an empty key the plain address is given even when a switch is on, as "/r/" with nothing
  // after it would lead nowhere.
  const bool keyed = (session->receiving.load() != 0 || session->private_share.load() != 0) && key[0] != '\0';
  int len = keyed ? snprintf(out, cap, "%s/r/%s", url, key) : snprintf(out, cap, "%s", url);
  // snprintf returns the length it needed, without the NUL. A 20-byte url with "/r/" and a
  // 10-character key needs 33, so a `cap` of 33 is already too small and 34 just fits.
  if (len < 0 || (size_t)len >= cap) {
    if (cap > 0) out[0] = '\0';
    return -1;
  }
  return len;
}

int session_alloc_files(ShareSession* session) {
  // Zeroed, so slots not yet used hold null pointers.
  session->files = (char**)calloc(MAX_FILES, sizeof(char*));
  return session->files ? 0 : -1;
}

int session_add_path(ShareSession* session, const char* path, int64_t size) {
  const int32_t count = session->file_count.load(std::memory_order_relaxed);  // only this thread writes it
  // A full list refuses the path before anything is allocated.
  if (count >= MAX_FILES) return -1;
  size_t len = strlen(path) + 1;
  char* copy = (char*)malloc(len);
  if (!copy) return -1;  // a slot never holds a null pointer
  memcpy(copy, path, len);
  session->file_sizes[count] = size;
  session->files[count] = copy;
  session->file_removed[count].store(0);
  // Publishes the entry. With two files listed, slot 2 is filled while the count still reads 2,
  // and a reader may use it as soon as it loads 3; storing the count any earlier would expose a
  // half-written slot.
  session->file_count.store(count + 1, std::memory_order_release);
  session->list_version.fetch_add(1);
  server_wake_raise(&session->wake);
  return 0;
}

void session_set_receiving(ShareSession* session, bool on) {
  session->receiving.store(on ? 1 : 0);
  server_wake_raise(&session->wake);
}

void session_set_private(ShareSession* session, bool on) {
  session->private_share.store(on ? 1 : 0);
  server_wake_raise(&session->wake);
}

void session_end(ShareSession* session) {
  // Cleared before the wake is raised: a server woken first could still read 1 and go back to its
  // poll.
  session->running.store(0);
  server_wake_raise(&session->wake);
}

void session_remove_path(ShareSession* session, int index) {
  if (index < 0 || index >= session->file_count) return;
  if (session->serving) {
    // The exchange tells whether this call did the removal. Taking out the same index twice finds
    // 1 the second time and neither raises the version nor wakes the server again.
    if (session->file_removed[index].exchange(1) == 0) {
      session->list_version.fetch_add(1);
      server_wake_raise(&session->wake);
    }
    return;
  }
  free(session->files[index]);
  // Size and removed mark travel with their path. Taking index 1 out of four entries moves 2 to 1
  // and 3 to 2, after which slot 3 is the spare one.
  for (int i = index; i + 1 < session->file_count; i++) {
    session->files[i] = session->files[i + 1];
    session->file_sizes[i] = session->file_sizes[i + 1];
    session->file_removed[i].store(session->file_removed[i + 1].load());
  }
  const int32_t last = session->file_count - 1;
  session->file_count.store(last);
  // After the shift the last two slots hold the same pointer; clearing the spare one leaves each
  // path with a single owner. When the last entry itself is removed, this drops the pointer just
  // freed.
  session->files[last] = nullptr;
  session->file_sizes[last] = -1;
  session->file_removed[last].store(0);
  session->list_version.fetch_add(1);
}

bool session_file_listed(const ShareSession* session, int index) {
  // The range is tested first, so a negative index or one past the count does not reach the array.
  return index >= 0 && index < session->file_count.load() && session->file_removed[index].load() == 0;
}

int session_listed_count(const ShareSession* session) {
  // The count is read once, so an entry added during the loop is left for the next call.
  const int count = session->file_count.load();
  int listed = 0;
  for (int i = 0; i < count; i++) listed += session->file_removed[i].load() == 0;
  return listed;
}

void session_free_files(ShareSession* session) {
  // Done before the test for a list, so the texts are freed even when the slots were never
  // allocated.
  message_shelf_free(&session->messages);
  if (!session->files) return;
  // Entries marked removed while serving are freed here too, as they kept their slot and path and
  // still lie below file_count.
  for (int i = 0; i < session->file_count; i++) free(session->files[i]);
  free(session->files);
  // The null pointer makes a second call return before it could free the list again.
  session->files = nullptr;
  session->file_count = 0;
  for (int64_t& size : session->file_sizes) size = -1;
  for (std::atomic<uint8_t>& removed : session->file_removed) removed.store(0);
  memset(&session->list_note, 0, sizeof session->list_note);
}
