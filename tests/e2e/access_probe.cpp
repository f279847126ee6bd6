// Looks at FerryLink's window as a screen reader does, from another process (Windows only):
//   access_probe tree               every child of the client area in order, one line each:
//                                   "child ID<TAB>ROLE<TAB>STATE<TAB>NAME<TAB>VALUE<TAB>X,Y,W,H<TAB>ACTION"
//                                   (ROLE and STATE as Active Accessibility numbers them, the
//                                   location on the screen); first "count N"
//   access_probe press NAME         the default action of the child named NAME; "pressed ID"
//   access_probe value NAME TEXT    sets the value of the child named NAME; "set ID"
//   access_probe hit ID             the child accHitTest finds at the centre of child ID; "hit ID"
//   access_probe navigate ID WAY    the child accNavigate gives from child ID (0: the client area)
//                                   going WAY (next, previous, up, down, left, right, first, last);
//                                   "navigate ID", "navigate none" when there is none
//   access_probe focus              the child get_accFocus names; "focus ID"
//   access_probe listen MS          prints "listening", then for MS milliseconds every focus,
//                                   name, state and live-region event of the window's process as
//                                   "event KIND ID NAME"
// Exit status 2 when the window or the child is not there.
#include <windows.h>
#include <oleacc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/args.h"
#include "platform/utf16.h"

namespace {

const int CHILDREN_MAX = 256;
const int LISTEN_MAX_MS = 60000;
const int PUMP_STEP_MS = 10;

std::string utf8_of(BSTR text) {
  if (!text) return "";
  char* utf8 = wide_to_utf8(text);
  std::string out = utf8 ? utf8 : "";
  free(utf8);
  return out;
}

VARIANT child_id(long id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

IAccessible* client_of_window() {
  HWND window = FindWindowW(L"FerryLink", nullptr);
  IAccessible* client = nullptr;
  if (!window ||
      FAILED(AccessibleObjectFromWindow(window, (DWORD)OBJID_CLIENT, __uuidof(IAccessible), (void**)&client)))
    return nullptr;
  return client;
}

std::string name_of(IAccessible* parent, long id) {
  BSTR name = nullptr;
  if (parent->get_accName(child_id(id), &name) != S_OK) return "";
  std::string out = utf8_of(name);
  SysFreeString(name);
  return out;
}

// The id of the child named `name`, or 0.
long find_child(IAccessible* client, const char* name) {
  LONG count = 0;
  client->get_accChildCount(&count);
  for (long id = 1; id <= count; id++)
    if (name_of(client, id) == name) return id;
  return 0;
}

int print_tree(IAccessible* client) {
  LONG count = 0;
  if (FAILED(client->get_accChildCount(&count))) return 2;
  VARIANT* children = (VARIANT*)calloc(CHILDREN_MAX, sizeof(VARIANT));
  LONG got = 0;
  if (!children || FAILED(AccessibleChildren(client, 0, count < CHILDREN_MAX ? count : CHILDREN_MAX, children, &got))) {
    free(children);
    return 2;
  }
  printf("count %ld\n", (long)got);
  for (LONG i = 0; i < got; i++) {
    const long id = children[i].vt == VT_I4 ? children[i].lVal : 0;
    VARIANT role, state;
    client->get_accRole(child_id(id), &role);
    client->get_accState(child_id(id), &state);
    BSTR value = nullptr, action = nullptr;
    client->get_accValue(child_id(id), &value);
    client->get_accDefaultAction(child_id(id), &action);
    LONG x = 0, y = 0, w = 0, h = 0;
    client->accLocation(&x, &y, &w, &h, child_id(id));
    printf("child %ld\t%ld\t0x%lx\t%s\t%s\t%ld,%ld,%ld,%ld\t%s\n", id, role.vt == VT_I4 ? (long)role.lVal : -1L,
           state.vt == VT_I4 ? (unsigned long)state.lVal : 0UL, name_of(client, id).c_str(), utf8_of(value).c_str(),
           (long)x, (long)y, (long)w, (long)h, utf8_of(action).c_str());
    SysFreeString(value);
    SysFreeString(action);
    VariantClear(&children[i]);
  }
  free(children);
  return 0;
}

int press(IAccessible* client, const char* name) {
  const long id = find_child(client, name);
  if (!id || FAILED(client->accDoDefaultAction(child_id(id)))) return 2;
  printf("pressed %ld\n", id);
  return 0;
}

int set_value(IAccessible* client, const char* name, const char* text) {
  const long id = find_child(client, name);
  wchar_t* wide = utf8_to_wide(text);
  BSTR value = wide ? SysAllocString(wide) : nullptr;
  free(wide);
  const HRESULT hr = id && value ? client->put_accValue(child_id(id), value) : E_FAIL;
  SysFreeString(value);
  if (FAILED(hr)) return 2;
  printf("set %ld\n", id);
  return 0;
}

int hit(IAccessible* client, long id) {
  LONG x = 0, y = 0, w = 0, h = 0;
  if (FAILED(client->accLocation(&x, &y, &w, &h, child_id(id)))) return 2;
  VARIANT found;
  if (client->accHitTest(x + w / 2, y + h / 2, &found) != S_OK || found.vt != VT_I4) return 2;
  printf("hit %ld\n", (long)found.lVal);
  return 0;
}

int navigate(IAccessible* client, long id, const char* way) {
  static const struct {
    const char* word;
    LONG direction;
  } WAYS[] = {{"next", NAVDIR_NEXT},        {"previous", NAVDIR_PREVIOUS}, {"up", NAVDIR_UP},
              {"down", NAVDIR_DOWN},        {"left", NAVDIR_LEFT},         {"right", NAVDIR_RIGHT},
              {"first", NAVDIR_FIRSTCHILD}, {"last", NAVDIR_LASTCHILD}};
  for (const auto& w : WAYS) {
    if (strcmp(w.word, way) != 0) continue;
    VARIANT found;
    VariantInit(&found);
    const HRESULT hr = client->accNavigate(w.direction, child_id(id), &found);
    if (hr == S_FALSE) {
      printf("navigate none\n");
      return 0;
    }
    if (hr != S_OK || found.vt != VT_I4) return 2;
    printf("navigate %ld\n", (long)found.lVal);
    return 0;
  }
  return 2;
}

int focus(IAccessible* client) {
  VARIANT found;
  if (client->get_accFocus(&found) != S_OK || found.vt != VT_I4) return 2;
  printf("focus %ld\n", (long)found.lVal);
  return 0;
}

const char* event_word(DWORD event) {
  switch (event) {
    case EVENT_OBJECT_FOCUS: return "focus";
    case EVENT_OBJECT_NAMECHANGE: return "name";
    case EVENT_OBJECT_STATECHANGE: return "state";
    case EVENT_OBJECT_LIVEREGIONCHANGED: return "live";
    default: return nullptr;
  }
}

void CALLBACK on_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  const char* word = event_word(event);
  if (!word || object != OBJID_CLIENT) return;
  IAccessible* source = nullptr;
  VARIANT id;
  std::string name;
  if (SUCCEEDED(AccessibleObjectFromEvent(window, (DWORD)object, (DWORD)child, &source, &id)) && source) {
    BSTR text = nullptr;
    if (source->get_accName(id, &text) == S_OK) name = utf8_of(text);
    SysFreeString(text);
    source->Release();
  }
  printf("event %s %ld %s\n", word, (long)child, name.c_str());
  fflush(stdout);
}

int listen(int ms) {
  HWND window = FindWindowW(L"FerryLink", nullptr);
  if (!window) return 2;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr, on_event, process,
                                       0, WINEVENT_OUTOFCONTEXT);
  if (!hook) return 2;
  printf("listening\n");
  fflush(stdout);
  if (ms > LISTEN_MAX_MS) ms = LISTEN_MAX_MS;
  for (int waited = 0; waited < ms; waited += PUMP_STEP_MS) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, PUMP_STEP_MS, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  UnhookWinEvent(hook);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  argv = command_line_utf8(&argc, argv);  // names and values may be anything
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  int status = 2;
  if (argc >= 3 && strcmp(argv[1], "listen") == 0) {
    status = listen(atoi(argv[2]));
  } else if (IAccessible* client = argc >= 2 ? client_of_window() : nullptr) {
    if (strcmp(argv[1], "tree") == 0) status = print_tree(client);
    if (argc >= 3 && strcmp(argv[1], "press") == 0) status = press(client, argv[2]);
    if (argc >= 4 && strcmp(argv[1], "value") == 0) status = set_value(client, argv[2], argv[3]);
    if (argc >= 3 && strcmp(argv[1], "hit") == 0) status = hit(client, atol(argv[2]));
    if (argc >= 4 && strcmp(argv[1], "navigate") == 0) status = navigate(client, atol(argv[2]), argv[3]);
    if (strcmp(argv[1], "focus") == 0) status = focus(client);
    client->Release();
  }
  fflush(stdout);
  CoUninitialize();
  return status;
}
