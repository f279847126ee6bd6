// The list of shared files in the window: the idle screen's box of rows, and on the serving screen
// a panel shown in place of the QR code (a button in the title's row switches between them) that
// lists what is shared, how often each file was taken, adds and takes out files and says what
// changed, with the check box that ends the session once every file has been taken. Main thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/session.h"
#include "core/texts.h"
#include "toolkit/nk.h"
#include "ui/list_words.h"

// The countdown between the last file taken and the end of the session, and how often its line changes.
const int64_t END_WHEN_TAKEN_MS = 10000;
const int64_t COUNTDOWN_STEP_MS = 1000;

// What the serving screen keeps of its list from frame to frame. All zero, countdown_end_ms -1,
// after serving_list_init.
struct ServingList {
  bool shown;                    // the list in place of the QR code
  bool begun;                    // the serving screen's first frame took the list as it stood
  int32_t seen_count;            // entries the line has told of (file_count when last looked)
  ListNote seen_note;            // the list note as last looked at: a new one is a new addition
  char change[LIST_WORDS_SIZE];  // what the last change while serving did; "" before any
  bool end_when_taken;           // the check box: end once every listed file was taken
  int64_t countdown_end_ms;      // when the session ends by itself; -1 while no countdown runs
};

void serving_list_init(ServingList* list);

// The tail of a path copied to find its file name: a Windows name has at most 255 UTF-16 units.
const size_t PATH_TAIL_SIZE = 1024;
// The file name of `path`, copied into `out` (PATH_TAIL_SIZE bytes): only the path's tail is
// copied, starting at a whole UTF-8 character.
const char* path_file_name(const char* path, char* out);

// The open-file dialog runs its own message loop, which takes the button-up of the click that
// opened it. Without that release the toolkit would go on treating the left button as held.
void release_buttons_after_dialog(nk_context* ctx);

// The list's rows in a bordered box `height` high (at scale 1 lengths times `scale`): each listed
// entry's path with its start cut so the name shows, under it the folder when another entry shares
// its name, its size and an "X". On the idle screen (`serving` 0) an X frees the entry at once and
// the rows after it move up in the same frame; while serving an X takes the entry out of the share
// (its slot stays) and its index is returned, and each row shows how often it was taken. -1 when
// no entry was taken out while serving.
int draw_share_rows(nk_context* ctx, ShareSession* session, const UiText* text, float height, float scale);

// One serving frame's look at the list, before anything is drawn, at the frame's time `now_ms`:
// entries added since the last look (a drop, the dialog, a hand-over) are told in the change line
// (fitted to `width` with `font`), and the countdown starts, runs or stops: it runs while the box
// is ticked and every listed file (one at least) was taken, and when it reaches its end the
// session ends as END SESSION ends it.
void serving_list_follow(ServingList* list, ShareSession* session, const UiText* text, const nk_user_font* font,
                         float width, int64_t now_ms);

// The title's row: the title, or while the countdown runs its line (in the live region `live`),
// and the button that shows the list ("Files (12)") or the QR code again. `row_height` is already
// scaled.
void draw_serving_title(nk_context* ctx, ServingList* list, const ShareSession* session, const UiText* text,
                        float row_height, float scale, int64_t now_ms, int live);

// The list's panel in a space `height` high (already scaled) in place of the QR code: the rows,
// ADD FILES, the change line (in the live region `live`) and the check box.
void draw_serving_list(nk_context* ctx, ServingList* list, ShareSession* session, const UiText* text, float height,
                       float scale, int live);

// When the countdown's line changes next after `now_ms`, or -1 while none runs: the frame loop
// builds a frame then, so that the line moves and the session ends on time.
int64_t serving_list_next_change_ms(const ServingList* list, int64_t now_ms);
