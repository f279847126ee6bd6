// The one record that the main thread and the server thread share.
//
// Rules that make it safe without a lock: only the main thread changes the file list. While a
// server thread runs the list only grows: an entry is written whole before file_count is raised
// with a release store, and the server reads file_count (acquire, or the atomic's default, which
// is stronger) before any entry below it. A file taken out while serving keeps its slot and its
// path, marked removed, so that its index is never given to another file and a request already
// reading the path reads a live string; entries are freed and the gaps closed only while `serving`
// is 0, and the list is freed only after the server thread has ended. `running` is the only field both threads
// write, and every write that can race stores 0; `serving` is written by the main thread alone
// and goes from 0 to 1 once.
#pragma once
#include <atomic>
#include <mutex>
#include <stdint.h>

#include "core/coverage.h"
#include "core/server_wake.h"
#include "core/message_shelf.h"
#include "core/transfers.h"
#include "platform/net.h"
#include "platform/thread.h"

const int DEFAULT_PORT = 9877;
const int FOLDER_PATH_SIZE = 1024;
const int LIST_NOTE_NAME_SIZE = 256;

// What the last addition to the list did, for the window to say in a line: kept after a folder
// was named or when something was left out. Main thread only.
struct ListNote {
  bool present;
  int32_t added;
  int32_t left_out;
  char folder[LIST_NOTE_NAME_SIZE];  // the one folder named, cut at a whole character; "" for none
};

// How long the server waits for a peer. Settings with these defaults, so that a test can prove
// each limit in milliseconds.
const int RECEIVE_LIMIT_MS = 2000;       // a request's head must arrive within this of the connection
const int SEND_LIMIT_MS = 20000;         // a socket that takes nothing for this long is dropped
const int UPLOAD_IDLE_LIMIT_MS = 20000;  // an upload's body that stops arriving for this long is dropped
// An upload slower than this on average over a window is dropped: a peer that trickles a body
// must not hold a slot (and a part file) for as long as it likes.
const int UPLOAD_FLOOR_WINDOW_MS = 20000;
const int UPLOAD_FLOOR_BYTES_PER_S = 4096;
// A connection past its peer's share is held open, unread, for this long before it is closed.
const int HOLD_PAST_SHARE_MS = 60000;
// With the table full, an answer its peer has taken nothing of for this long may give its slot to
// a newcomer, as a connection still waiting for its request does: a phone that reads takes bytes
// many times a second, and a download nobody reads must not hold the table.
const int STALLED_ANSWER_MS = 2000;
// What is left of a request cut short is drained this long before the socket closes, and a
// refused upload's body, while it keeps arriving, at most the drain limit: closing over unread
// bytes would reset the connection and lose the answer.
const int CLOSE_LINGER_MS = 1000;
const int CLOSE_DRAIN_LIMIT_MS = 30000;
const int STREAM_KEEPALIVE_MS = 15000;  // a stream with nothing to send says this often that it lives
const int ACCEPT_PAUSE_MS = 10;         // after a failed accept (out of descriptors), before the next try
// Connections held for want of a slot, at most; past it the oldest held is closed.
const int HOLD_LIMIT = 1024;
// What the phone's page waits before it asks again: for the PC's texts after their stream broke
// (EventSource's reconnection time), and for a thumbnail that was not made yet (a step longer each
// time, never longer than the most).
const int STREAM_RETRY_MS = 3000;
const int THUMB_RETRY_MS = 300;
const int THUMB_RETRY_MOST_MS = 2000;
// A picture the thumbnail worker has not answered for within this is given up, and its worker
// ended: a decoder caught in a loop on a hostile file.
const int THUMB_PICTURE_MS = 5000;

// Receiving is open only to a phone that scanned the code: the address it carries has a key.
const int RECEIVE_KEY_LENGTH = 10;
const int RECEIVE_KEY_SIZE = RECEIVE_KEY_LENGTH + 1;
// Every link the phone's page writes carries the session's stamp, so that a page left open from an
// ended session is told so rather than given the new session's file under its old index. It
// tells sessions apart; it guards nothing, so a few letters do.
const int PAGE_STAMP_LENGTH = 8;
const int PAGE_STAMP_SIZE = PAGE_STAMP_LENGTH + 1;
// The PIN a person types on the page of the plain address while the share is private: digits.
const int PIN_LENGTH = 6;
const int PIN_SIZE = PIN_LENGTH + 1;
// Addresses whose wrong codes are counted one by one, and how many wrong codes an address may
// try before it is refused for the rest of the code: a first line only. A phone from an address
// past the table is never refused for that; the session's budget below decides for everyone.
const int KEY_TRY_PEERS = 256;
const int WRONG_KEYS_ALLOWED = 5;
// Addresses that have used the current key: their keyed requests pass without waiting for the
// slowed tries. When full, the one that used it longest ago gives way (it then waits as any other).
const int TRUSTED_PEERS = 64;
// The session's budget of wrong codes, all addresses together: once either is spent, a new key
// and a new PIN are drawn. And the pace of wrong codes for everyone: one per interval, with a
// burst of a few, and a code that comes when none may be tried is not looked at.
const int WRONG_KEYS_BUDGET = 1000;
const int WRONG_PINS_BUDGET = 20;
const int WRONG_TRY_INTERVAL_MS = 500;
const int WRONG_TRY_BURST = 8;

struct ThumbCache;  // the server's thumbnails (server/thumbs.h)
struct PageCache;   // the server's pages kept whole (server/page_cache.h)

// What the server knows of the codes tried against the current key and PIN. Server thread only;
// cleared whenever a new code is drawn.
struct WrongKeyTries {
  uint32_t peer[KEY_TRY_PEERS];
  int32_t wrong[KEY_TRY_PEERS];
  int32_t count;
  uint32_t trusted[TRUSTED_PEERS];  // the oldest first
  int32_t trusted_count;
  int32_t wrong_keys;  // this code's, all addresses together
  int32_t wrong_pins;
  // When the slowed tries are all taken until (monotonic ms): a try is looked at only while this
  // lies less than the burst ahead of now, and each wrong one moves it an interval on.
  int64_t tries_until;
  char old_key[RECEIVE_KEY_SIZE];  // the key before the last drawn; "" before the first
};

struct ServerLimits {
  int32_t receive_ms;
  int32_t send_ms;
  int32_t upload_idle_ms;
  int32_t upload_floor_window_ms;
  int32_t upload_floor_bytes_per_s;
  int32_t hold_past_share_ms;
  int32_t stalled_answer_ms;
  int32_t close_linger_ms;
  int32_t close_drain_limit_ms;
  int32_t stream_keepalive_ms;
  int32_t accept_pause_ms;
  int32_t hold_limit;  // connections
  int32_t stream_retry_ms;
  int32_t thumb_retry_ms;
  int32_t thumb_retry_most_ms;
  int32_t thumb_picture_ms;
  int32_t wrong_keys_budget;
  int32_t wrong_pins_budget;
  int32_t wrong_try_interval_ms;
  int32_t wrong_try_burst;
};

// A file's CRC-32 as the server worked it out, with the size, write time and change time of the
// file it was read from: an archive asked for again reuses it while the file is unchanged. The
// change time is there because a write time can be put back after a rewrite; a change time cannot.
struct KnownCrc {
  bool known;
  int64_t size;
  int64_t mtime;
  int64_t change;
  uint32_t crc;
};

struct ShareSession {
  int32_t port;                     // bound port, 0 while no listener is open
  NetSocket listen_socket;          // NET_INVALID_SOCKET while there is none
  char** files;                     // MAX_FILES slots; the first file_count hold heap UTF-8 paths
  std::atomic<int32_t> file_count;  // raised by the main thread alone, with a release store
  int64_t file_sizes[MAX_FILES];    // bytes of each entry when it was listed (main thread); -1 when unknown
  // 1 for an entry taken out of the share while serving (main thread writes, any thread reads);
  // its slot stays used for the rest of the session.
  std::atomic<uint8_t> file_removed[MAX_FILES];
  // Raised by every change to what is listed (an addition, a removal), after the change: a reader
  // that saw a version and sees it again saw the same list.
  std::atomic<uint32_t> list_version;
  ListNote list_note;            // main thread only
  std::atomic<int32_t> running;  // 1 while the session lives; any thread may store 0
  ThreadHandle server_thread;    // 0 while none was started
  int32_t serving;               // 1 once the server has started; never goes back
  TransferStats transfers;       // written by the server thread only
  ReceivedCoverage coverage;     // server thread only: what each phone has of each file
  // Receiving files from the phone: 1 while the window allows it (the main thread writes it,
  // the server thread reads it for every request), and the UTF-8 folder the files go to (set
  // before the server starts, then read-only; empty when none could be found).
  std::atomic<int32_t> receiving;
  char upload_folder[FOLDER_PATH_SIZE];
  ServerLimits limits;  // set before the server starts, then read-only
  // The session's code: the key of the keyed address (RECEIVE_KEY_LENGTH characters; empty when
  // none could be made, and then nothing is received and nothing is private) and the PIN that
  // leads to it. Made before the server starts; while serving only the server thread changes
  // them (a budget spent), under code_lock, which the main thread takes to read them
  // (session_read_code). The server thread reads them without it.
  char receive_key[RECEIVE_KEY_SIZE];
  // The stamp of this session's pages (PAGE_STAMP_LENGTH characters of the key's alphabet; empty
  // when none could be made, and then the page's links carry none): made before the server
  // starts, then read-only.
  char page_stamp[PAGE_STAMP_SIZE];
  char pin[PIN_SIZE];
  std::mutex code_lock;
  std::atomic<uint32_t> code_epoch;  // raised by each new code drawn while serving
  // 1 while the share is private: every path needs the key (the main thread writes it, the
  // server reads it for every request).
  std::atomic<int32_t> private_share;
  WrongKeyTries wrong_keys;            // server thread only
  ThumbCache* thumbs;                  // server thread only: the thumbnails while it serves, null when none
  PageCache* pages;                    // server thread only: the pages built while it serves, null when none
  KnownCrc file_crcs[MAX_FILES];       // server thread only; by list entry
  MessageShelf messages;               // the texts passed each way; its own lock
  std::atomic<int32_t> server_failed;  // 1 when the server thread could not start serving; the window says so
  ServerWake wake;                     // raised by the functions below, and by the texts for the phone
};

// Clears the record (no list, no socket, no thread, not running, not failed, the default limits,
// no key, no thumbnails, the wake closed and raised by the texts for the phone).
void session_clear(ShareSession* session);
// Makes a new code from the system's random source: the key, in an alphabet a person reads
// without doubt (no 0/o, 1/l/i), and the PIN, every one of its digits equally likely. Before the
// server starts. 0 on success; -1 with the key empty.
int session_make_receive_key(ShareSession* session);
// Makes the stamp of this session's pages from the same source and alphabet. 0 on success; -1
// with the stamp empty.
int session_make_page_stamp(ShareSession* session);
// Draws a new code in place of the current one, under code_lock, and raises code_epoch; the old
// code is kept when no new one can be made (-1). Server thread, or before it starts.
int session_redraw_code(ShareSession* session);
// Copies the current key (RECEIVE_KEY_SIZE bytes) and PIN (PIN_SIZE bytes) under code_lock;
// either may be null. Any thread.
void session_read_code(ShareSession* session, char* key, char* pin);
// The address to show and encode: `url` itself, or while receiving or private `url` + "/r/" +
// the key, so that only a phone that scanned it can send files (or, private, see anything).
// Writes it NUL-terminated into `out` and returns its length, or -1 when it does not fit (out is
// then empty). Any thread.
int session_address(ShareSession* session, const char* url, char* out, size_t cap);
// Makes the share private or open, waking the server at once: going private, the streams opened
// without the key end (any thread).
void session_set_private(ShareSession* session, bool on);
// Allocates the list's MAX_FILES slots. 0 on success, -1 when memory is short.
int session_alloc_files(ShareSession* session);
// Appends a heap copy of `path`, with its size in bytes (-1 when unknown), if a slot is free:
// the entry is whole before the new count is published, so this may run while serving, and the
// server is woken. Main thread. 0 when added, -1 when full or out of memory.
int session_add_path(ShareSession* session, const char* path, int64_t size = -1);
// Switches receiving on or off, waking the server at once (any thread).
void session_set_receiving(ShareSession* session, bool on);
// Ends the session: clears `running` and wakes the server, which then ends (any thread).
void session_end(ShareSession* session);
// Takes entry `index` out of the list. While `serving` is 0 it is freed and the gap closed,
// keeping the order of the others; while serving it is marked removed and keeps its slot (and
// its index) for the rest of the session, and the server is woken. Main thread.
void session_remove_path(ShareSession* session, int index);
// Whether entry `index` is in the share: below file_count and not removed. Any thread.
bool session_file_listed(const ShareSession* session, int index);
// How many entries are in the share (file_count less the removed ones). Any thread.
int session_listed_count(const ShareSession* session);
// Frees every entry and the list itself, and the texts passed each way.
void session_free_files(ShareSession* session);
