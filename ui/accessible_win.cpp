/*
 * Answers a screen reader's COM calls from the tree of the last frame and raises events when that
 * tree changes. accessible_attach makes two objects: an AccessibleWindow, which holds the state,
 * and a reference-counted ClientAccessible, which reads it through owner. After each frame
 * accessible_after_frame rebuilds the tree and compares it with what was last told. Focus and
 * press calls go the other way: they leave a request with the toolkit and post a message, so their
 * effect shows in a later frame. accessible_detach cuts the two apart, because a reader may hold
 * the COM object longer than the window's state lives.
 */
#include "ui/accessible_win.h"

#include <oleacc.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "platform/utf16.h"
#include "ui/access_tree.h"

namespace {

// Interfaces are named by __uuidof throughout: mingw's libuuid and liboleacc both define
// IID_IAccessible, and a program that names the symbol links neither.
const int TOLD_AT_ONCE = LIVE_REGIONS_MAX;

struct ClientAccessible;

}  // namespace

// What has to last from one frame to the next. The focused fields and shape record what readers
// were last told, not what the tree holds now; events come from the difference between the two.
struct AccessibleWindow {
  HWND window;
  nk_context* ctx;
  const UiText* text;
  AccessTree tree;
  LiveRegions live;
  int focused_place;     // the place last told as focused; -1 for none
  unsigned focused_key;  // the control there (key_of)
  bool focused_checked;  // whether that place was a ticked check box
  int shape;             // the tree's roles and count last told, to tell a change of screen
  // One counted reference, given back in accessible_detach.
  ClientAccessible* client;
  IAccessible* standard;  // the system's object for the client area: its parent and own facts
  bool com_started;
};

namespace {

// Measures first, then converts into a string of exactly that many units; SysAllocStringLen adds
// the terminator itself. Null means memory ran out, which callers report as E_OUTOFMEMORY. The
// string passes to the COM caller, who frees it.
BSTR bstr_of(const char* utf8) {
  const size_t bytes = strlen(utf8);
  const size_t units = utf8_to_wide(utf8, bytes, nullptr);
  BSTR out = SysAllocStringLen(nullptr, (UINT)units);
  if (out) utf8_to_wide(utf8, bytes, out);
  return out;
}

// Hashes the roles in order and then the count, so adding, removing or reordering items of
// different roles changes the result. Names are not part of it: a label that only changes its
// words keeps the shape.
int shape_of(const AccessTree* tree) {
  unsigned h = 2166136261u;
  for (int i = 0; i < tree->count; i++) h = (h ^ (unsigned)tree->items[i].role) * 16777619u;
  return (int)(h ^ (unsigned)tree->count);
}

long role_of(AccessRole role) {
  switch (role) {
    case ACCESS_PUSH_BUTTON: return ROLE_SYSTEM_PUSHBUTTON;
    case ACCESS_CHECK_BUTTON: return ROLE_SYSTEM_CHECKBUTTON;
    case ACCESS_EDITABLE_TEXT: return ROLE_SYSTEM_TEXT;
    case ACCESS_LIST_ITEM: return ROLE_SYSTEM_LISTITEM;
    case ACCESS_GRAPHIC: return ROLE_SYSTEM_GRAPHIC;
    default: return ROLE_SYSTEM_STATICTEXT;
  }
}

long state_of(const AccessItem* item) {
  long state = 0;
  if (item->state & ACCESS_FOCUSABLE) state |= STATE_SYSTEM_FOCUSABLE;
  if (item->state & ACCESS_FOCUSED) state |= STATE_SYSTEM_FOCUSED;
  if (item->state & ACCESS_CHECKED) state |= STATE_SYSTEM_CHECKED;
  if (item->state & ACCESS_OFFSCREEN) state |= STATE_SYSTEM_OFFSCREEN | STATE_SYSTEM_INVISIBLE;
  if (item->role == ACCESS_STATIC_TEXT || item->role == ACCESS_GRAPHIC || item->role == ACCESS_LIST_ITEM)
    state |= STATE_SYSTEM_READONLY;
  return state;
}

void set_child(VARIANT* out, long child) {
  VariantInit(out);
  out->vt = VT_I4;
  out->lVal = child;
}

// The client area's IAccessible. Its children are simple elements (child ids 1 to the item count,
// in Tab order), answered from the owner's tree; once the owner detaches every call fails.
struct ClientAccessible final : public IAccessible {
  // Starts at 1 for the reference the AccessibleWindow holds.
  LONG refs = 1;
  // A plain pointer, not a counted one: accessible_detach sets it to null before freeing what it
  // points to, so each method must test it before use.
  AccessibleWindow* owner = nullptr;

  // The item a child id names, or null (also for CHILDID_SELF and once detached).
  const AccessItem* item_of(const VARIANT& child) const {
    // Child ids count from 1 and the array from 0: with 3 items, ids 1 to 3 give items[0] to
    // items[2], and id 4 gives null.
    if (!owner || child.vt != VT_I4 || child.lVal <= 0 || child.lVal > owner->tree.count) return nullptr;
    return &owner->tree.items[child.lVal - 1];
  }
  static bool is_self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
  // E_INVALIDARG for an id that names nothing, as the system's objects answer.
  HRESULT check(const VARIANT& child) const {
    if (!owner) return RPC_E_DISCONNECTED;
    return is_self(child) || item_of(child) ? S_OK : E_INVALIDARG;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(IDispatch) && iid != __uuidof(IAccessible)) return E_NOINTERFACE;
    *out = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs is gone once the object deletes itself.
    const LONG left = InterlockedDecrement(&refs);
    if (left == 0) delete this;
    return (ULONG)left;
  }

  // IDispatch: readers call the vtable; no type information is offered.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!owner) return RPC_E_DISCONNECTED;
    // The parent is known only to the system's object; without one there is none to give.
    return owner->standard ? owner->standard->get_accParent(parent) : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = owner ? owner->tree.count : 0;
    return owner ? S_OK : RPC_E_DISCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!item_of(child)) return owner ? E_INVALIDARG : RPC_E_DISCONNECTED;
    return S_FALSE;  // a simple element: its parent answers for it
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    // The client area's own name comes from the system's object, the children's names from the
    // tree.
    if (is_self(child) && owner && owner->standard) return owner->standard->get_accName(child, name);
    const AccessItem* item = item_of(child);
    // No item means either the client area itself or an id to refuse. check tells them apart: the
    // first has nothing to give and gets S_FALSE, the second gets its error. The other methods use
    // the same test.
    if (!item) return check(child) == S_OK ? S_FALSE : check(child);
    *name = bstr_of(item->name);
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    const AccessItem* item = item_of(child);
    if (!item) return check(child) == S_OK ? S_FALSE : check(child);
    if (item->role != ACCESS_EDITABLE_TEXT || !item->edit) return S_FALSE;
    *value = bstr_of(nk_str_get_const(&item->edit->string));
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override { return nothing(child, out); }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override { return nothing(child, out); }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override { return nothing(child, out); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = -1;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!role) return E_POINTER;
    VariantInit(role);
    const HRESULT valid = check(child);
    if (valid != S_OK) return valid;
    const AccessItem* item = item_of(child);
    // check has passed, so a missing item can only be the client area.
    set_child(role, item ? role_of(item->role) : ROLE_SYSTEM_CLIENT);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!state) return E_POINTER;
    VariantInit(state);
    if (is_self(child) && owner && owner->standard) return owner->standard->get_accState(child, state);
    const AccessItem* item = item_of(child);
    if (!item) return check(child) == S_OK ? S_FALSE : check(child);
    set_child(state, state_of(item));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!focus) return E_POINTER;
    VariantInit(focus);
    if (!owner) return RPC_E_DISCONNECTED;
    const int at = access_tree_focused(&owner->tree);
    // A focused item wins; without one the client area names itself, but only while its window has
    // the keyboard.
    if (at >= 0)
      set_child(focus, at + 1);
    else if (GetFocus() == owner->window)
      set_child(focus, CHILDID_SELF);
    else
      return S_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection) VariantInit(selection);
    return owner ? S_FALSE : RPC_E_DISCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!action) return E_POINTER;
    *action = nullptr;
    const AccessItem* item = item_of(child);
    if (!item) return check(child) == S_OK ? S_FALSE : check(child);
    const char* words = access_default_action(item, owner->text);
    if (!words) return S_FALSE;
    *action = bstr_of(words);
    return *action ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    const AccessItem* item = item_of(child);
    if (!item) return check(child) == S_OK ? S_FALSE : check(child);
    // Taking the focus is the one kind of selection carried out, and only for an item with a place
    // in the focus order.
    if (!(flags & SELFLAG_TAKEFOCUS) || item->place < 0) return S_FALSE;
    request(item->place, false);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    if (is_self(child) && owner && owner->standard)
      return owner->standard->accLocation(left, top, width, height, child);
    const AccessItem* item = item_of(child);
    if (!item) return check(child);
    // Item bounds are relative to the client area, while callers expect screen coordinates;
    // fractions of a pixel are cut off.
    POINT corner = {(LONG)item->bounds.x, (LONG)item->bounds.y};
    ClientToScreen(owner->window, &corner);  // the client area's pixels are the screen's at any DPI
    *left = corner.x;
    *top = corner.y;
    *width = (LONG)item->bounds.w;
    *height = (LONG)item->bounds.h;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    VariantInit(end);
    const HRESULT valid = check(start);
    if (valid != S_OK) return valid;
    const int count = owner->tree.count;
    // The client area counts as 0 and each child as its id, and 0 in to means nothing lies there.
    // With 3 items, NAVDIR_NEXT goes from 2 to 3 and from 3 to 0, and NAVDIR_LASTCHILD from the
    // client area gives 3.
    const int from = is_self(start) ? 0 : start.lVal;
    int to = 0;
    switch (direction) {
      case NAVDIR_FIRSTCHILD: to = from == 0 && count > 0 ? 1 : 0; break;
      case NAVDIR_LASTCHILD: to = from == 0 ? count : 0; break;
      case NAVDIR_NEXT: to = from > 0 && from < count ? from + 1 : 0; break;
      case NAVDIR_PREVIOUS: to = from > 1 ? from - 1 : 0; break;
      case NAVDIR_UP:
      case NAVDIR_DOWN:
      case NAVDIR_LEFT:
      case NAVDIR_RIGHT: to = from > 0 ? nearest(from, direction) : 0; break;
      default: return E_INVALIDARG;
    }
    if (to == 0) return S_FALSE;
    set_child(end, to);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
    if (!hit) return E_POINTER;
    VariantInit(hit);
    if (!owner) return RPC_E_DISCONNECTED;
    POINT at = {x, y};
    ScreenToClient(owner->window, &at);
    RECT client;
    GetClientRect(owner->window, &client);
    if (!PtInRect(&client, at)) return S_FALSE;
    const int found = access_tree_hit(&owner->tree, (float)at.x, (float)at.y);
    // A point inside the client area but over no item belongs to the client area itself.
    set_child(hit, found >= 0 ? found + 1 : CHILDID_SELF);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    const AccessItem* item = item_of(child);
    if (!item) return check(child) == S_OK ? DISP_E_MEMBERNOTFOUND : check(child);
    if (item->place < 0) return DISP_E_MEMBERNOTFOUND;
    // Buttons and check boxes are pressed; anything else with a place, such as the text field,
    // only takes the focus.
    request(item->place, item->role == ACCESS_PUSH_BUTTON || item->role == ACCESS_CHECK_BUTTON);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    const AccessItem* item = item_of(child);
    if (!item) return check(child) == S_OK ? E_NOTIMPL : check(child);
    if (item->role != ACCESS_EDITABLE_TEXT || !item->edit) return E_NOTIMPL;
    // In COM a null BSTR stands for an empty string, so it clears the field.
    char* utf8 = wide_to_utf8(value ? value : L"");
    if (!utf8) return E_OUTOFMEMORY;
    // The field's own record: the toolkit draws it from here in the next frame.
    nk_text_edit* edit = const_cast<nk_text_edit*>(item->edit);
    const unsigned char active = edit->active;
    nk_textedit_init_default(edit);
    nk_ferry_textedit_paste_cut(edit, utf8, (int)strlen(utf8));
    edit->active = active;
    free(utf8);
    // WM_NULL does nothing by itself, but it wakes a loop waiting for messages.
    PostMessageW(owner->window, WM_NULL, 0, 0);
    return S_OK;
  }

  HRESULT nothing(const VARIANT& child, BSTR* out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    const HRESULT valid = check(child);
    return valid == S_OK ? S_FALSE : valid;
  }
  // The focus (and with `press` a press) on a place from the next frame on, which the posted
  // message makes sure is built.
  void request(int place, bool press) {
    // The press is not carried out inside the COM call; the toolkit takes it up with the next
    // frame. Callers have checked that owner is set and that place is not negative.
    nk_ferry_focus_request(owner->ctx, place, press ? nk_true : nk_false);
    PostMessageW(owner->window, WM_NULL, 0, 0);
  }
  // The child nearest to child `from` in `direction` whose centre lies that way; 0 for none.
  int nearest(int from, LONG direction) const {
    // Measures from centre to centre and compares squared distances, which order the same without
    // a square root. From a centre at (50, 50) going down, (50, 80) at 900 beats (90, 60) at 1700,
    // though both lie below.
    const struct nk_rect a = owner->tree.items[from - 1].bounds;
    const float ax = a.x + a.w / 2, ay = a.y + a.h / 2;
    int best = 0;
    float best_distance = 0;
    for (int i = 0; i < owner->tree.count; i++) {
      const struct nk_rect b = owner->tree.items[i].bounds;
      const float dx = b.x + b.w / 2 - ax, dy = b.y + b.h / 2 - ay;
      const bool that_way = (direction == NAVDIR_UP && dy < 0) || (direction == NAVDIR_DOWN && dy > 0) ||
                            (direction == NAVDIR_LEFT && dx < 0) || (direction == NAVDIR_RIGHT && dx > 0);
      const float distance = dx * dx + dy * dy;
      // With equal distances the earlier child stays, as only a strictly smaller one replaces it.
      if (i + 1 == from || !that_way || (best && distance >= best_distance)) continue;
      best = i + 1;
      best_distance = distance;
    }
    return best;
  }
};

void notify(const AccessibleWindow* access, DWORD event, int item) {
  // Turns an index in the tree into a child id by adding 1; a negative index means the client area
  // as a whole.
  NotifyWinEvent(event, access->window, OBJID_CLIENT, item >= 0 ? item + 1 : CHILDID_SELF);
}

// A control by its role and name: on another screen the same place holds another control.
unsigned key_of(const AccessItem* item) {
  unsigned h = 2166136261u ^ (unsigned)item->role;
  for (const char* c = item->name; *c; c++) h = (h ^ (unsigned char)*c) * 16777619u;
  return h;
}

// The focus and the state of the focused check box, as they were last told.
void tell_focus(AccessibleWindow* access) {
  const int at = access_tree_focused(&access->tree);
  const AccessItem* item = at >= 0 ? &access->tree.items[at] : nullptr;
  const int place = item ? item->place : -1;
  const unsigned key = item ? key_of(item) : 0;
  const bool checked = item && (item->state & ACCESS_CHECKED);
  // One event at most: a focus that moved makes the reader ask for the new item's state anyway, so
  // a changed tick is told separately only while the focus stays on the same control.
  if (item && (place != access->focused_place || key != access->focused_key))
    notify(access, EVENT_OBJECT_FOCUS, at);
  else if (item && checked != access->focused_checked)
    notify(access, EVENT_OBJECT_STATECHANGE, at);
  // Recorded even when nothing has the focus, as place -1, so that the same control is told again
  // when the focus returns to it.
  access->focused_place = place;
  access->focused_key = key;
  access->focused_checked = checked;
}

}  // namespace

// Returns null only when one of the two allocations fails. If starting COM or getting the system's
// object fails, the window is still attached, and the methods that would ask standard do without
// it. The result must be ended with accessible_detach, on the same thread.
AccessibleWindow* accessible_attach(HWND window, nk_context* ctx, const UiText* text) {
  AccessibleWindow* access = new (std::nothrow) AccessibleWindow;
  ClientAccessible* client = access ? new (std::nothrow) ClientAccessible : nullptr;
  if (!client) {
    delete access;
    return nullptr;
  }
  access->window = window;
  access->ctx = ctx;
  access->text = text;
  access->tree.count = 0;
  live_regions_init(&access->live);
  access->focused_place = -1;
  access->focused_key = 0;
  access->focused_checked = false;
  access->shape = 0;
  access->client = client;
  access->standard = nullptr;
  // The object is handed to other processes through COM, which this thread must have started.
  access->com_started = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible), (void**)&access->standard);
  client->owner = access;
  return access;
}

void accessible_after_frame(AccessibleWindow* access, int64_t now_ms) {
  if (!access) return;
  // The tree comes first: events carry child ids, and a reader that asks about one is answered
  // from this tree.
  access_tree_build(&access->tree, nk_ferry_controls_of(access->ctx), access->text);
  const int shape = shape_of(&access->tree);
  // shape starts at 0, while even an empty tree hashes to something else, so the first frame
  // raises this event too.
  if (shape != access->shape) notify(access, EVENT_OBJECT_REORDER, -1);
  access->shape = shape;
  tell_focus(access);
  // Room for every region number, so live_regions_update never has to put one off for lack of
  // space.
  int told[TOLD_AT_ONCE];
  const int n = live_regions_update(&access->live, &access->tree, now_ms, told, TOLD_AT_ONCE);
  for (int i = 0; i < n; i++) {
    notify(access, EVENT_OBJECT_NAMECHANGE, told[i]);
    notify(access, EVENT_OBJECT_LIVEREGIONCHANGED, told[i]);
  }
}

int64_t accessible_due_ms(const AccessibleWindow* access) {
  return access ? live_regions_due_ms(&access->live, &access->tree) : -1;
}

LRESULT accessible_get_object(AccessibleWindow* access, HWND window, WPARAM wparam, LPARAM lparam) {
  // An object id is a 32-bit value and OBJID_CLIENT is negative; the cast compares the low 32
  // bits, however the upper half of a 64-bit lparam was filled.
  if (!access || (LONG)lparam != OBJID_CLIENT) return DefWindowProcW(window, WM_GETOBJECT, wparam, lparam);
  // LresultFromObject takes the references it needs, so the window's own stays untouched, and the
  // same object serves each request.
  return LresultFromObject(__uuidof(IAccessible), wparam, static_cast<IAccessible*>(access->client));
}

void accessible_detach(AccessibleWindow* access) {
  if (!access) return;
  // Must come first: from here on the object's methods answer as disconnected instead of reading
  // the state freed below.
  access->client->owner = nullptr;
  // Cuts off clients in other processes, whose references could otherwise keep the object alive.
  // It needs COM still running, as does the release of standard, so CoUninitialize comes after
  // both.
  CoDisconnectObject(static_cast<IAccessible*>(access->client), 0);
  access->client->Release();
  if (access->standard) access->standard->Release();
  if (access->com_started) CoUninitialize();
  delete access;
}
