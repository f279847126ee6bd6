#include <windows.h>
#include <stdlib.h>
#include <wchar.h>

#include "platform/utf16.h"
#include "ui/hand_over.h"
#include "ui/hand_over_win.h"

const wchar_t FERRY_WINDOW_CLASS[] = L"FerryLink";

namespace {

// The sending side's window: message-only, it exists so that the receiver can tell who sent.
const wchar_t SENDER_CLASS[] = L"FerryLinkHandOver";
const int CLASS_NAME_UNITS = 64;
// A token's user: the record and the longest SID it can point to.
const DWORD TOKEN_USER_SIZE = sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE;

// The user a process runs as, into `out` (TOKEN_USER_SIZE bytes, aligned for TOKEN_USER).
bool process_user(HANDLE process, TOKEN_USER* out) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
  DWORD length = 0;
  const bool read = GetTokenInformation(token, TokenUser, out, TOKEN_USER_SIZE, &length) != 0;
  CloseHandle(token);
  return read;
}

bool same_user(DWORD process_id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (!process) return false;
  alignas(TOKEN_USER) unsigned char theirs[TOKEN_USER_SIZE];
  alignas(TOKEN_USER) unsigned char ours[TOKEN_USER_SIZE];
  const bool read = process_user(process, (TOKEN_USER*)theirs) && process_user(GetCurrentProcess(), (TOKEN_USER*)ours);
  CloseHandle(process);
  return read && EqualSid(((TOKEN_USER*)theirs)->User.Sid, ((TOKEN_USER*)ours)->User.Sid);
}

// The paths made whole (GetFullPathNameW), as heap UTF-8; null entries where one failed.
char** whole_paths(const char* const* paths, int count) {
  char** out = (char**)calloc((size_t)count, sizeof(char*));
  for (int i = 0; out && i < count; i++) {
    wchar_t* wide = utf8_to_wide(paths[i]);
    const DWORD units = wide ? GetFullPathNameW(wide, 0, nullptr, nullptr) : 0;
    wchar_t* full = units > 0 ? (wchar_t*)calloc(units, sizeof(wchar_t)) : nullptr;
    if (full && GetFullPathNameW(wide, units, full, nullptr) < units) out[i] = wide_to_utf8(full);
    free(full);
    free(wide);
  }
  return out;
}

void free_paths(char** paths, int count) {
  for (int i = 0; paths && i < count; i++) free(paths[i]);
  free(paths);
}

// Sends the payload from a message-only window of the hand-over's class. True when taken.
bool send_payload(HWND window, const char* payload, long length) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSW sender_class;
  ZeroMemory(&sender_class, sizeof sender_class);
  sender_class.lpfnWndProc = DefWindowProcW;
  sender_class.hInstance = module;
  sender_class.lpszClassName = SENDER_CLASS;
  RegisterClassW(&sender_class);
  HWND sender = CreateWindowExW(0, SENDER_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
  bool taken = false;
  if (sender) {
    // Windows lets a process take the foreground only when the one in front allows it: this one,
    // just started from Explorer, may.
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    AllowSetForegroundWindow(process_id);
    COPYDATASTRUCT data = {HAND_OVER_KIND, (DWORD)length, (void*)payload};
    DWORD_PTR answer = FALSE;
    taken = SendMessageTimeoutW(window, WM_COPYDATA, (WPARAM)sender, (LPARAM)&data, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                HAND_OVER_WAIT_MS, &answer) != 0 &&
            answer == TRUE;
    DestroyWindow(sender);
  }
  UnregisterClassW(SENDER_CLASS, module);
  return taken;
}

}  // namespace

bool hand_over_sender_is_own(HWND sender) {
  wchar_t name[CLASS_NAME_UNITS];
  if (!sender || GetClassNameW(sender, name, CLASS_NAME_UNITS) == 0 || wcscmp(name, SENDER_CLASS) != 0) return false;
  DWORD process_id = 0;
  return GetWindowThreadProcessId(sender, &process_id) != 0 && same_user(process_id);
}

int hand_to_open_window(const char* const* paths, int count) {
  // Only windows on this desktop are found: another user's FerryLink never is.
  HWND window = FindWindowW(FERRY_WINDOW_CLASS, nullptr);
  if (!window || count < 1 || count > HAND_OVER_PATHS_MAX) return -1;
  char** whole = whole_paths(paths, count);
  char* payload = (char*)malloc(HAND_OVER_SIZE);
  long length = -1;
  bool every_path = whole != nullptr;
  for (int i = 0; every_path && i < count; i++) every_path = whole[i] != nullptr;
  if (every_path && payload) length = hand_over_write(payload, HAND_OVER_SIZE, whole, count);
  const bool taken = length > 0 && send_payload(window, payload, length);
  free(payload);
  free_paths(whole, count);
  if (!taken) return -1;
  SetForegroundWindow(window);
  return 0;
}
