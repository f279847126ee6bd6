/*
 * Works out how long the window loop may sleep and whether a wake is worth a frame. After a frame,
 * screen_next_change_ms folds the screen's timers into one moment; held in FramePace, it sets the
 * sleep in frame_wait_ms and is tested again in frame_due. What the server thread changes has no
 * timer, so session_glance copies its counters and glance_differs compares two such copies, which
 * is one source of the news that frame_due takes.
 */
#include "ui/frame_pace.h"

namespace {
// The earlier of two moments after `now_ms`; -1 stands for none.
int64_t earliest_after(int64_t kept, int64_t moment, int64_t now_ms) {
  if (moment <= now_ms) return kept;
  // Without the test for a negative `kept`, -1 would count as earlier than every real moment and
  // no timer would ever be chosen.
  return kept < 0 || moment < kept ? moment : kept;
}
}  // namespace

SessionGlance session_glance(const ShareSession* session) {
  const TransferSummary t = summarize_transfers(&session->transfers, session->file_count.load());
  SessionGlance g;
  // These are separate atomic loads, not one snapshot: a counter may move between two of them.
  g.requests_seen = session->transfers.requests_seen.load();
  g.downloads_active = t.active;
  g.downloads_completed = t.completed;
  g.uploads_active = t.uploads_active;
  g.uploads_completed = t.uploads_completed;
  g.bytes_sent = session->transfers.bytes_sent.load();
  g.upload_received = session->transfers.upload_received.load();
  g.phone_text = message_shelf_newest(&session->messages, MESSAGE_FROM_PHONE);
  g.server_failed = session->server_failed.load();
  g.code_epoch = session->code_epoch.load();
  g.taken = 0;
  const int count = session->file_count.load();
  for (int i = 0; i < count; i++) g.taken += session->transfers.files[i].taken.load();
  return g;
}

bool glance_differs(const SessionGlance* a, const SessionGlance* b) {
  // Compared field by field, since the struct may hold padding. A field added to SessionGlance
  // needs a term here, or its change alone goes unseen.
  return a->requests_seen != b->requests_seen || a->downloads_active != b->downloads_active ||
         a->downloads_completed != b->downloads_completed || a->uploads_active != b->uploads_active ||
         a->uploads_completed != b->uploads_completed || a->bytes_sent != b->bytes_sent ||
         a->upload_received != b->upload_received || a->phone_text != b->phone_text ||
         a->server_failed != b->server_failed || a->code_epoch != b->code_epoch || a->taken != b->taken;
}

int64_t screen_next_change_ms(const NetworkStatus* network, const MessageRows* rows, int64_t now_ms) {
  int64_t next = -1;
  if (network->serving_since_ms >= 0)
    next = earliest_after(next, network->serving_since_ms + network->times.hint_after_ms, now_ms);
  if (network->connected_until_ms >= 0) next = earliest_after(next, network->connected_until_ms, now_ms);
  if (rows && rows->copied_ms >= 0) next = earliest_after(next, rows->copied_ms + COPIED_SHOWN_MS, now_ms);
  if (rows && rows->open_failed_ms >= 0) next = earliest_after(next, rows->open_failed_ms + COPIED_SHOWN_MS, now_ms);
  next = earliest_after(next, private_next_change_ms(&network->private_view, now_ms), now_ms);
  const int64_t countdown = serving_list_next_change_ms(&network->list, now_ms);
  // The countdown's end is due even at the frame's own time: that frame ends the session.
  if (countdown >= 0) next = next < 0 || countdown < next ? countdown : next;
  return next;
}

int64_t frame_wait_ms(const FramePace* pace, int64_t now_ms) {
  if (pace->frames_since_input < SETTLE_FRAMES) return FRAME_MS;
  if (pace->transfer_running) return TRANSFER_FRAME_MS;
  int64_t wait = pace->next_change_ms < 0        ? WAIT_FOR_MESSAGES
                 : pace->next_change_ms > now_ms ? pace->next_change_ms - now_ms
                                                 : 0;
  // WAIT_FOR_MESSAGES is -1, so the size comparison alone would miss it. While serving at 1000, a
  // change due at 1400 gives 400, cut to 250; one due at 1100 keeps its 100.
  if (pace->serving && (wait == WAIT_FOR_MESSAGES || wait > SERVING_GLANCE_MS)) wait = SERVING_GLANCE_MS;
  return wait;
}

bool frame_due(const FramePace* pace, bool input, bool news, int64_t now_ms) {
  if (input || news || pace->frames_since_input < SETTLE_FRAMES || pace->transfer_running) return true;
  return pace->next_change_ms >= 0 && now_ms >= pace->next_change_ms;
}
