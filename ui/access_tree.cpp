/*
 * Flattens the toolkit's control list into named items, finds an item by focus or by point, and
 * paces the telling of live texts. access_tree_build starts the tree over each time, so an item's
 * index holds only until the next build. The live-region calls compare that tree with a
 * LiveRegions record, which live_regions_init must prepare first; live_regions_update changes the
 * record, live_regions_due_ms only reads it. The item array has a fixed size: once it is full, the
 * remaining controls are left out.
 */
#include "ui/access_tree.h"

#include <string.h>

#include "core/text_out.h"
#include "ui/list_words.h"

namespace {

// Edges that touch count as inside, so a label that fills its row exactly still belongs to it.
bool inside(struct nk_rect outer, struct nk_rect inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

AccessRole role_of(nk_ferry_control_kind kind) {
  switch (kind) {
    case NK_FERRY_BUTTON: return ACCESS_PUSH_BUTTON;
    case NK_FERRY_CHECKBOX: return ACCESS_CHECK_BUTTON;
    case NK_FERRY_EDIT: return ACCESS_EDITABLE_TEXT;
    case NK_FERRY_LIST_ITEM: return ACCESS_LIST_ITEM;
    case NK_FERRY_IMAGE: return ACCESS_GRAPHIC;
    default: return ACCESS_STATIC_TEXT;
  }
}

AccessItem* add_item(AccessTree* tree, const nk_ferry_control* c) {
  if (tree->count >= ACCESS_ITEMS_MAX) return nullptr;
  AccessItem* item = &tree->items[tree->count++];
  memset(item, 0, sizeof *item);
  item->role = role_of(c->kind);
  item->bounds = c->bounds;
  item->place = c->place;
  item->edit = c->edit;
  item->live = item->role == ACCESS_STATIC_TEXT ? c->live : 0;
  if (c->state & NK_FERRY_CHECKED) item->state |= ACCESS_CHECKED;
  if (c->state & NK_FERRY_FOCUSED) item->state |= ACCESS_FOCUSED;
  if (c->state & NK_FERRY_HIDDEN) item->state |= ACCESS_OFFSCREEN;
  // Place 0 is a real place in the focus order; only a negative one means none.
  if (c->place >= 0) item->state |= ACCESS_FOCUSABLE;
  return item;
}

}  // namespace

void access_tree_build(AccessTree* tree, const nk_ferry_controls* controls, const UiText* text) {
  tree->count = 0;
  const nk_ferry_control* row = nullptr;  // the list row last seen
  for (int i = 0; i < controls->count; i++) {
    const nk_ferry_control* c = &controls->items[i];
    // A row's own labels (the path as shown, the size) are said in the row's name.
    if (c->kind == NK_FERRY_LABEL && (c->label[0] == '\0' || (row && inside(row->bounds, c->bounds)))) continue;
    AccessItem* item = add_item(tree, c);
    // A full array ends the build; the items added so far stay valid and in order.
    if (!item) return;
    TextOut name = text_out(item->name, sizeof item->name);
    if (c->kind == NK_FERRY_LIST_ITEM) {
      out_text(&name, c->label);
      // Then the row's labels after the path's own cell: how often it was taken, in words, and its size.
      for (int j = i + 1; j < controls->count && controls->items[j].kind == NK_FERRY_LABEL; j++) {
        const nk_ferry_control* label = &controls->items[j];
        // The path's cell starts at the row's left edge and was already said through the row's
        // label: in a row at x 10, a label at x 10 is passed over and one at x 200 is added.
        if (label->label[0] == '\0' || !inside(c->bounds, label->bounds) || label->bounds.x <= c->bounds.x) continue;
        char words[NK_FERRY_CONTROL_TEXT];
        out_text(&name, ", ");
        out_text(&name, taken_words(label->label, text, words, sizeof words) > 0 ? words : label->label);
      }
      row = c;
      continue;
    }
    // The button beside a row, at its height, removes the row's file.
    if (c->kind == NK_FERRY_BUTTON && row && c->bounds.y == row->bounds.y)
      out_format(&name, text->access_remove, row->label);
    else if (c->kind == NK_FERRY_IMAGE)
      out_format(&name, text->access_qr_code, c->label);
    else if (c->kind == NK_FERRY_EDIT)
      out_text(&name, text->text_for_phone);
    else
      out_text(&name, c->label);
    // Any control but a label ends the row, so a second button at the same height is not named as
    // removing the file too.
    if (c->kind != NK_FERRY_LABEL) row = nullptr;
  }
}

int access_tree_focused(const AccessTree* tree) {
  for (int i = 0; i < tree->count; i++)
    if (tree->items[i].state & ACCESS_FOCUSED) return i;
  return -1;
}

int access_tree_hit(const AccessTree* tree, float x, float y) {
  // The last item laid out over the point is the one drawn over the others.
  for (int i = tree->count - 1; i >= 0; i--) {
    const struct nk_rect b = tree->items[i].bounds;
    // The right and bottom edges lie outside: an item at x 10 of width 20 answers from 10 up to
    // but not including 30, so neighbours that share an edge never both match.
    if (!(tree->items[i].state & ACCESS_OFFSCREEN) && x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return i;
  }
  return -1;
}

const char* access_default_action(const AccessItem* item, const UiText* text) {
  switch (item->role) {
    case ACCESS_PUSH_BUTTON: return text->access_press;
    case ACCESS_CHECK_BUTTON: return (item->state & ACCESS_CHECKED) ? text->access_uncheck : text->access_check;
    default: return nullptr;
  }
}

void live_regions_init(LiveRegions* regions) {
  memset(regions, 0, sizeof *regions);
  // Zero would be a valid time on the caller's clock, so "never" needs a negative value.
  for (int i = 0; i < LIVE_REGIONS_MAX; i++) regions->said_ms[i] = -1;
}

namespace {
// Each region's item in the tree into shown[LIVE_REGIONS_MAX], or -1.
void find_regions(const AccessTree* tree, int* shown) {
  for (int r = 0; r < LIVE_REGIONS_MAX; r++) shown[r] = -1;
  for (int i = 0; i < tree->count; i++) {
    const int r = tree->items[i].live;
    // The first item of a region speaks for it; later ones with the same number, and numbers out
    // of range, are passed over.
    if (r > 0 && r < LIVE_REGIONS_MAX && shown[r] < 0) shown[r] = i;
  }
}
}  // namespace

int64_t live_regions_due_ms(const LiveRegions* regions, const AccessTree* tree) {
  int shown[LIVE_REGIONS_MAX];
  find_regions(tree, shown);
  int64_t due = -1;
  for (int r = 1; r < LIVE_REGIONS_MAX; r++) {
    if (shown[r] < 0 || strcmp(tree->items[shown[r]].name, regions->said[r]) == 0) continue;
    // A region never told is due at once, at 0; one told at 5000 is due at 6000.
    const int64_t at = regions->said_ms[r] < 0 ? 0 : regions->said_ms[r] + LIVE_REGION_INTERVAL_MS;
    if (due < 0 || at < due) due = at;
  }
  return due;
}

int live_regions_update(LiveRegions* regions, const AccessTree* tree, int64_t now_ms, int* out, int out_size) {
  int shown[LIVE_REGIONS_MAX];
  find_regions(tree, shown);
  int told = 0;
  for (int r = 1; r < LIVE_REGIONS_MAX; r++) {
    const char* now = shown[r] >= 0 ? tree->items[shown[r]].name : "";
    if (strcmp(now, regions->said[r]) == 0) continue;
    if (now[0] == '\0') {
      // said_ms stays as it was, so a text that comes back soon still waits: told at 5000, emptied
      // at 5200 and back at 5400, it is told from 6000 on.
      regions->said[r][0] = '\0';
      continue;
    }
    // said is left alone, so the difference remains and a later frame tells whatever the text is
    // by then.
    if (regions->said_ms[r] >= 0 && now_ms - regions->said_ms[r] < LIVE_REGION_INTERVAL_MS) continue;
    if (told >= out_size) break;
    // said[r] is as large as an item's name; a shorter copy would differ from the name for ever
    // and be told again after every interval.
    TextOut said = text_out(regions->said[r], sizeof regions->said[r]);
    out_text(&said, now);
    regions->said_ms[r] = now_ms;
    out[told++] = shown[r];
  }
  return told;
}
