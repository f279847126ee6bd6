// When the window builds a frame, and how long it may sleep on its messages in between. A frame is
// built at FRAME_MS's pace only while something moves: input the toolkit is still settling, or a
// transfer's line (a slower pace). Otherwise the loop waits for a message until the screen's next
// timed change, and while serving wakes now and then to glance at what the server thread counts,
// building a frame only when that changed. Pure functions over the screens' state and the clock.
#pragma once
#include <stdint.h>

#include "core/session.h"
#include "ui/network_status.h"
#include "ui/message_rows.h"

const int FRAME_MS = 20;  // the pace of frames while something moves
// Frames built at FRAME_MS after the last input: the toolkit shows hover, a click's release and
// the focus a frame or two after the message that caused them.
const int SETTLE_FRAMES = 3;
const int64_t TRANSFER_FRAME_MS = 200;  // a running transfer's line and the taskbar move 5 times a second
// While serving, the server thread's news (a phone came, a text arrived, a transfer began) are
// looked for this often; nothing is drawn when there are none.
const int64_t SERVING_GLANCE_MS = 250;
const int64_t WAIT_FOR_MESSAGES = -1;  // frame_wait_ms: no timed change is due

// The server thread's counters the serving screen shows, taken in one look (a few atomic loads).
struct SessionGlance {
  int32_t requests_seen;
  int32_t downloads_active;
  int32_t downloads_completed;
  int32_t uploads_active;
  int32_t uploads_completed;
  int64_t bytes_sent;
  int64_t upload_received;
  uint32_t phone_text;  // the phone's newest text's id
  int32_t server_failed;
  uint32_t code_epoch;  // a new code drawn by the server: the QR code and the PIN change
  int32_t taken;        // times files were taken whole, all files together
};

SessionGlance session_glance(const ShareSession* session);
bool glance_differs(const SessionGlance* a, const SessionGlance* b);

// What the loop knows after a frame, for the next wait.
struct FramePace {
  int frames_since_input;  // frames built since the one that took input; SETTLE_FRAMES or more once settled
  bool transfer_running;
  bool serving;
  int64_t next_change_ms;  // when the screen changes by itself next (screen_next_change_ms), or -1
};

// The moment, after `now_ms`, when the screen changes without input or news: the 45 s hint shows,
// "Phone connected" gives way, COPY's or OPEN's word goes, the countdown to the end moves. -1 when none is due. Read
// after a frame, which is when those moments are set.
int64_t screen_next_change_ms(const NetworkStatus* network, const MessageRows* rows, int64_t now_ms);

// How long the loop may wait for a message after a frame at `now_ms`: FRAME_MS while the toolkit
// settles, TRANSFER_FRAME_MS while a transfer runs, else until the next timed change, and while
// serving no longer than SERVING_GLANCE_MS. WAIT_FOR_MESSAGES when only a message can change
// anything (the idle screen at rest).
int64_t frame_wait_ms(const FramePace* pace, int64_t now_ms);

// Whether a wake at `now_ms` builds a frame: input came, the toolkit is settling, a transfer
// runs, a timed change is due, or there is news (the server's counters moved, the network watch
// had a look to give, files were handed over).
bool frame_due(const FramePace* pace, bool input, bool news, int64_t now_ms);
