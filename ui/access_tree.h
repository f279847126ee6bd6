// What a screen reader is told of the window: the toolkit's description of the frame built last
// (nk_ferry_controls) turned into accessible items with a role, a name in the window's language, a
// state and a rectangle, in the frame's layout order, which is also the Tab order. Portable; the
// Windows side (ui/accessible_win.cpp) answers Active Accessibility from these. Main thread only.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "core/texts.h"
#include "toolkit/nk.h"

const int ACCESS_ITEMS_MAX = NK_FERRY_CONTROLS_MAX;
const size_t ACCESS_NAME_SIZE = NK_FERRY_CONTROL_TEXT + 64;  // a label and the words around it

enum AccessRole {
  ACCESS_PUSH_BUTTON,
  ACCESS_CHECK_BUTTON,
  ACCESS_EDITABLE_TEXT,
  ACCESS_LIST_ITEM,
  ACCESS_GRAPHIC,
  ACCESS_STATIC_TEXT
};

enum AccessState {
  ACCESS_CHECKED = 1 << 0,
  ACCESS_FOCUSED = 1 << 1,
  ACCESS_FOCUSABLE = 1 << 2,
  ACCESS_OFFSCREEN = 1 << 3,
};

struct AccessItem {
  AccessRole role;
  unsigned state;            // AccessState flags
  struct nk_rect bounds;     // client-area pixels
  int place;                 // its place in the focus order; -1 for none
  int live;                  // the live region it tells (ScreenLiveRegion); 0 for none
  const nk_text_edit* edit;  // ACCESS_EDITABLE_TEXT: its text, the item's value
  char name[ACCESS_NAME_SIZE];
};

struct AccessTree {
  int count;
  AccessItem items[ACCESS_ITEMS_MAX];
};

// The items of `controls` in their order. A list row becomes one list item named "NAME, SIZE" (its
// path and size labels are in it), and the button beside it, at its height, "Remove NAME"; the QR
// code a graphic named "QR code: ADDRESS"; the text field takes the words of its placeholder as its
// name; empty labels are dropped. Only static texts carry their live region.
void access_tree_build(AccessTree* tree, const nk_ferry_controls* controls, const UiText* text);

// The index of the item holding the keyboard focus, or -1.
int access_tree_focused(const AccessTree* tree);
// The index of the item under client point (x, y), or -1.
int access_tree_hit(const AccessTree* tree, float x, float y);
// The default action's words of an item in the window's language; null for an item without one.
const char* access_default_action(const AccessItem* item, const UiText* text);

// Live regions told at most once every LIVE_REGION_INTERVAL_MS each: while a transfer's percent
// moves the status line changes every frame, and a reader would say nothing else.
const int64_t LIVE_REGION_INTERVAL_MS = 1000;
const int LIVE_REGIONS_MAX = 4;  // region numbers 1 to 3, and 0 unused
struct LiveRegions {
  char said[LIVE_REGIONS_MAX][ACCESS_NAME_SIZE];  // the text last told of each region
  int64_t said_ms[LIVE_REGIONS_MAX];              // when; below zero for never
};
void live_regions_init(LiveRegions* regions);
// Which items of `tree` are to be told now: their indexes into `out` (`out_size` of them at most),
// the count returned. A region is told when its text differs from the one last told and the last
// telling is LIVE_REGION_INTERVAL_MS or more before `now_ms`; a change that comes sooner waits for
// a frame after that. A region that has gone empty is remembered as empty, and told nothing.
int live_regions_update(LiveRegions* regions, const AccessTree* tree, int64_t now_ms, int* out, int out_size);
// When a change that had to wait falls due, on the same clock; -1 when none waits. A window that
// builds frames only while something moves wakes for it.
int64_t live_regions_due_ms(const LiveRegions* regions, const AccessTree* tree);
