// The desktop window on Windows: a client area of the current screen's size (ui/window_style.h) at
// the monitor's scale, drawn by the GDI backend; a frame loop that builds frames only while
// something moves and otherwise sleeps on its messages (ui/frame_pace.h), and renders only frames
// that changed; files dropped from Explorer and handed over by `FerryLink.exe --add`, and the
// downloads' progress on the taskbar. All of the window's state is one WindowState, hung off the
// window, made by window_open and freed by window_close.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "platform/thread.h"
#include "platform/utf16.h"
#include "render/gdi.h"
#include "ui/accessible_win.h"
#include "ui/file_list.h"
#include "ui/frame_pace.h"
#include "ui/hand_over.h"
#include "ui/hand_over_win.h"
#include "ui/last_frame.h"
#include "ui/network_watch.h"
#include "ui/resources.h"
#include "ui/screens.h"
#include "ui/send_to.h"
#include "ui/taskbar_progress.h"
#include "ui/window.h"
#include "ui/window_contrast_win.h"
#include "ui/window_dpi.h"
#include "ui/window_scale.h"

namespace {

const wchar_t* const WINDOW_CLASS = FERRY_WINDOW_CLASS;
const DWORD WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // fixed size: no sizing border

// Payloads handed over by --add wait here until the frame loop adds them, so that the list never
// changes under the open-file dialog's own message loop.
const int HAND_OVERS_WAITING = 8;
struct HandOverQueue {
  char* payloads[HAND_OVERS_WAITING];
  size_t lengths[HAND_OVERS_WAITING];
  int count;
};

// The window's look at one DPI: its scale, the font made for it, and the client area's height at
// scale 1 (the screen's it was sized for).
struct WindowLook {
  unsigned int dpi;
  float scale;
  GdiFont* font;
  int height;
};

// Everything the window procedure and the frame loop keep. One heap record, in GWLP_USERDATA from
// WM_NCCREATE to WM_NCDESTROY; what it holds is released by window_close alone.
struct WindowState {
  ShareSession* session;
  const UiText* text;
  HINSTANCE module;
  bool class_registered;
  HWND window;               // null once destroyed
  HDC dc;                    // the window's, from GetDC, for the whole run
  bool closing;              // window_close destroys the window: no quit message then
  unsigned int dpi;          // as WM_DPICHANGED last told; the frame loop moves the look to it
  WindowLook look;           // what is drawn now
  nk_context* ctx;           // the backend's, once gdi_init ran (gdi_shutdown is then owed)
  AccessibleWindow* access;  // what screen readers are answered from; null when COM is lacking
  bool contrast_changed;     // WM_SETTINGCHANGE or WM_SYSCOLORCHANGE came since the last frame
  LastFrame last;            // the last frame rendered
  TaskbarProgress taskbar;
  HandOverQueue queue;  // filled by WM_COPYDATA, emptied by the frame loop
  // The screens' state (ui/screens.h).
  char url_buffer[URL_BUFFER_SIZE];
  char host_buffer[HOST_BUFFER_SIZE];
  QrSymbol qr;
  NetworkStatus network;
  SendToBox send_to;
  MessageRows message_rows;
  NetworkWatch* watch;  // looks at the network from the serving screen on
  NetworkSnapshot snapshot;
  // The frame loop's pace (ui/frame_pace.h).
  FramePace pace;
  SessionGlance glance;  // the server's counters when the last frame was built
  LARGE_INTEGER frame_start;
};

WindowState* state_of(HWND window) { return (WindowState*)GetWindowLongPtrW(window, GWLP_USERDATA); }

// A WM_COPYDATA: kept when it is this user's own FerryLink handing over a well-formed payload, and
// the window comes to the front. TRUE when kept; anything else changes nothing.
LRESULT take_copy_data(HWND window, HandOverQueue* queue, HWND sender, const COPYDATASTRUCT* data) {
  if (!data || data->dwData != HAND_OVER_KIND || queue->count >= HAND_OVERS_WAITING) return FALSE;
  if (!hand_over_sender_is_own(sender)) return FALSE;
  const char** paths = (const char**)calloc(HAND_OVER_PATHS_MAX, sizeof(char*));
  const bool well_formed =
      paths && hand_over_read((const char*)data->lpData, data->cbData, paths, HAND_OVER_PATHS_MAX) > 0;
  free(paths);
  char* copy = well_formed ? (char*)malloc(data->cbData) : nullptr;
  if (!copy) return FALSE;
  memcpy(copy, data->lpData, data->cbData);
  queue->payloads[queue->count] = copy;
  queue->lengths[queue->count++] = data->cbData;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  return TRUE;
}

// The waiting payloads join the list as a drop does, serving or not (the list only grows then).
// True when there were any.
bool add_handed_over(ShareSession* session, HandOverQueue* queue) {
  const bool any = queue->count > 0;
  for (int i = 0; i < queue->count; i++) {
    const char** paths = (const char**)calloc(HAND_OVER_PATHS_MAX, sizeof(char*));
    const int count = paths ? hand_over_read(queue->payloads[i], queue->lengths[i], paths, HAND_OVER_PATHS_MAX) : -1;
    if (count > 0) add_named_paths(session, paths, count);
    free(paths);
    free(queue->payloads[i]);
  }
  queue->count = 0;
  return any;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowState* state = state_of(window);
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(window, GWLP_USERDATA, (LONG_PTR)((const CREATESTRUCTW*)lparam)->lpCreateParams);
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_NCDESTROY:
      if (state) state->window = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_GETOBJECT: return accessible_get_object(state ? state->access : nullptr, window, wparam, lparam);
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
      // High contrast or the system's colours may have changed: the next frame looks.
      if (state) state->contrast_changed = true;
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_COPYDATA:
      return state ? take_copy_data(window, &state->queue, (HWND)wparam, (const COPYDATASTRUCT*)lparam) : FALSE;
    case WM_DESTROY:
      // Closed by the person (DefWindowProc destroys on WM_CLOSE): the frame loop's pump ends the
      // session on the quit message. window_close destroys it without one.
      if (!state) return 0;
      if (state->dc) ReleaseDC(window, state->dc);
      state->dc = nullptr;
      if (!state->closing) PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      // The frame loop draws only frames that changed, and none while it sleeps or the open-file
      // dialog runs its own loop: the back buffer holds the last frame drawn, shown again here.
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (state && state->ctx) gdi_present(dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_GETDPISCALEDSIZE: {
      // Asked before a move to a monitor of another scale: the client area of that scale exactly,
      // which WM_DPICHANGED then suggests.
      if (!state) return FALSE;
      const unsigned int dpi = (unsigned int)wparam;
      const float scale = scale_for_dpi(dpi);
      *(SIZE*)lparam =
          outer_size_for_dpi(scaled_px(WINDOW_WIDTH, scale), scaled_px(state->look.height, scale), WINDOW_STYLE, dpi);
      return TRUE;
    }
    case WM_DPICHANGED: {
      // Take the suggested rectangle; the frame loop finds the new DPI here and scales the drawing.
      const RECT* suggested = (const RECT*)lparam;
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      if (state) state->dpi = HIWORD(wparam);
      return 0;
    }
    case WM_DROPFILES:
      // Only another message loop (the open-file dialog's) dispatches a drop here; the frame
      // loop takes drops itself. The list is not to change under the dialog: ignore it.
      DragFinish((HDROP)wparam);
      return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

// Dropped files and folders join the list as named ones do, until it takes no more, serving or not
// (the list only grows while serving).
void add_dropped_files(ShareSession* session, HDROP drop) {
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  char** paths = count > 0 ? (char**)calloc(count, sizeof(char*)) : nullptr;
  int named = 0;
  for (UINT i = 0; paths && i < count; i++) {
    const UINT units = DragQueryFileW(drop, i, nullptr, 0);
    wchar_t* wide = (wchar_t*)calloc((size_t)units + 1, sizeof(wchar_t));
    if (!wide) continue;
    if (DragQueryFileW(drop, i, wide, units + 1) == units) paths[named] = wide_to_utf8(wide);
    if (paths[named]) named++;
    free(wide);
  }
  if (named > 0) add_named_paths(session, paths, named);
  for (int i = 0; i < named; i++) free(paths[i]);
  free(paths);
  DragFinish(drop);
}

GdiFont* font_for_scale(float scale) { return gdi_font_create(WINDOW_FONT_FACE, scaled_px(WINDOW_FONT_HEIGHT, scale)); }

// The class and the window, shown with the client area (state->look.height at scale 1) of its
// monitor's scale. False when there is no window.
bool create_window(WindowState* state) {
  WNDCLASSW window_class;
  ZeroMemory(&window_class, sizeof window_class);
  window_class.style = CS_DBLCLKS;  // the backend turns double-click messages into the toolkit's
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = state->module;
  window_class.hIcon = LoadIconW(state->module, MAKEINTRESOURCEW(APP_ICON_ID));
  if (!window_class.hIcon) window_class.hIcon = LoadIconW(nullptr, (LPCWSTR)IDI_APPLICATION);
  window_class.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
  window_class.lpszClassName = WINDOW_CLASS;
  state->class_registered = RegisterClassW(&window_class) != 0;
  // Left registered by someone else in this process: used, and left to them.
  if (!state->class_registered && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  // Made hidden at scale 1: only a window tells the DPI of the monitor it is on.
  const SIZE base = outer_size_for_dpi(WINDOW_WIDTH, state->look.height, WINDOW_STYLE, BASE_DPI);
  state->window = CreateWindowExW(0, WINDOW_CLASS, WINDOW_CLASS, WINDOW_STYLE, CW_USEDEFAULT, CW_USEDEFAULT, base.cx,
                                  base.cy, nullptr, nullptr, state->module, state);
  if (!state->window) return false;
  state->dpi = window_dpi(state->window);
  state->look.dpi = state->dpi;
  state->look.scale = scale_for_dpi(state->dpi);
  const SIZE outer = outer_size_for_dpi(scaled_px(WINDOW_WIDTH, state->look.scale),
                                        scaled_px(state->look.height, state->look.scale), WINDOW_STYLE, state->dpi);
  SetWindowPos(state->window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  DragAcceptFiles(state->window, TRUE);
  ShowWindow(state->window, SW_SHOW);
  return true;
}

// The state, the window and the backend. Null when the state cannot be allocated; a state whose
// ctx is null has nothing to draw with (no desktop, no font) and is only closed again.
WindowState* window_open(ShareSession* session, const char* url, int started) {
  WindowState* state = new (std::nothrow) WindowState();
  if (!state) return nullptr;
  state->session = session;
  state->text = desktop_text();
  state->module = GetModuleHandleW(nullptr);
  state->look.height = window_height(session->serving);
  strncpy(state->url_buffer, url, sizeof state->url_buffer - 1);
  message_rows_init(&state->message_rows);
  state->message_rows.put_on_clipboard = gdi_clipboard_put;
  network_status_init(&state->network);
  // Said at once, as GENERATE QR says it.
  state->network.no_free_port = started == NO_FREE_PORT;
  state->network.start_failed = started != 0 && started != NO_FREE_PORT;
  state->pace.next_change_ms = -1;
  if (!create_window(state)) return state;
  state->dc = GetDC(state->window);
  state->look.font = state->dc ? font_for_scale(state->look.scale) : nullptr;
  if (!state->look.font) return state;
  state->ctx = gdi_init(state->look.font, state->dc, (unsigned int)scaled_px(WINDOW_WIDTH, state->look.scale),
                        (unsigned int)scaled_px(state->look.height, state->look.scale));
  window_style_follow_contrast(state->ctx, state->look.scale);
  state->access = accessible_attach(state->window, state->ctx, state->text);
  taskbar_progress_open(&state->taskbar, state->window);
  send_to_read(&state->send_to);
  return state;
}

// The one teardown: the threads and COM the window started, the window (DestroyWindow), its class,
// the backend, and then everything the state holds.
void window_close(WindowState* state) {
  if (!state) return;
  network_watch_stop(state->watch);
  taskbar_progress_close(&state->taskbar);
  accessible_detach(state->access);  // readers still holding the tree are let go first
  state->closing = true;
  if (state->window) DestroyWindow(state->window);  // WM_DESTROY releases the DC
  // A quit message the person's close posted and no pump took would end the next window at once.
  MSG quit;
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  if (state->class_registered) UnregisterClassW(WINDOW_CLASS, state->module);
  if (state->ctx) gdi_shutdown();
  gdi_font_destroy(state->look.font);
  // Payloads that came after the last frame: the session ends without them.
  for (int i = 0; i < state->queue.count; i++) free(state->queue.payloads[i]);
  message_rows_free(&state->message_rows);
  last_frame_free(&state->last);
  delete state;
}

// Moves everything drawn to `dpi`: a font of that scale (the old one stays when none can be made),
// a back buffer of the client area's new size and the window's style. Between frames only: the
// last frame's commands, which name the old font, are gone.
void apply_dpi(WindowState* state, unsigned int dpi) {
  WindowLook* look = &state->look;
  const float scale = scale_for_dpi(dpi);
  GdiFont* font = font_for_scale(scale);
  if (font) {
    gdi_set_font(font);
    gdi_font_destroy(look->font);
    look->font = font;
  }
  look->dpi = dpi;
  look->scale = scale;
  gdi_resize((unsigned int)scaled_px(WINDOW_WIDTH, scale), (unsigned int)scaled_px(look->height, scale));
  window_style_follow_contrast(state->ctx, scale);
  last_frame_forget(&state->last);
}

// Gives the client area the current screen's height (`height` at scale 1) at the window's scale,
// its top-left kept, unless that pushes its bottom out of the monitor's work area: then it moves
// up as far as needed, but never above the work area's top. A new back buffer of that size.
void fit_screen_height(WindowState* state, int height) {
  WindowLook* look = &state->look;
  look->height = height;
  const int width_px = scaled_px(WINDOW_WIDTH, look->scale);
  const int height_px = scaled_px(height, look->scale);
  const SIZE outer = outer_size_for_dpi(width_px, height_px, WINDOW_STYLE, look->dpi);
  RECT now;
  if (!GetWindowRect(state->window, &now)) return;
  LONG top = now.top;
  MONITORINFO monitor;
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(state->window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    if (top + outer.cy > monitor.rcWork.bottom) top = monitor.rcWork.bottom - outer.cy;
    if (top < monitor.rcWork.top) top = monitor.rcWork.top;
  }
  SetWindowPos(state->window, nullptr, now.left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  gdi_resize((unsigned int)width_px, (unsigned int)height_px);
  last_frame_forget(&state->last);
}

bool is_button_down(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN ||
         message == WM_MBUTTONDOWN || message == WM_XBUTTONDOWN;
}

// Empties the queue into the toolkit's input. A quit message ends the session at once.
// A button going down ends the pass: the toolkit reports a click only in a frame that sees the
// button down, and a quick click or a touchpad tap often queues its button-up right behind.
void pump_messages(WindowState* state) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      state->session->running.store(0);
      return;
    }
    if (msg.message == WM_DROPFILES) {
      add_dropped_files(state->session, (HDROP)msg.wParam);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    gdi_handle_event(state->window, msg.message, msg.wParam, msg.lParam);
    if (is_button_down(msg.message)) return;
  }
}

// Milliseconds left of the frame that began at `start`, on the performance counter (the tick
// count moves in steps as long as a frame).
DWORD frame_ms_left(LARGE_INTEGER start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  const LONGLONG elapsed = (now.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart;
  return elapsed >= FRAME_MS ? 0 : (DWORD)(FRAME_MS - elapsed);
}

// Sleeps on the message queue for at most `wait_ms` (WAIT_FOR_MESSAGES: until a message); true
// when messages wait to be taken, also ones a pass left in the queue and messages sent from
// another thread (WM_COPYDATA). The queue is looked at only when it holds something: under wine a
// look at an empty queue is a call to the wineserver. A message that comes less than a frame
// after the last one began waits for the rest of it, so that a burst of input makes one frame.
bool wait_for_messages(int64_t wait_ms, LARGE_INTEGER frame_start) {
  const DWORD timeout = wait_ms < 0 ? INFINITE : (DWORD)wait_ms;
  if (MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0) return false;
  Sleep(frame_ms_left(frame_start));
  return true;
}

// One frame: the screen built into the toolkit and rendered when it differs from the last; the
// taskbar follows the downloads. Then what the next wait needs to know.
void build_and_render(WindowState* state, bool input, int64_t now) {
  ShareSession* session = state->session;
  QueryPerformanceCounter(&state->frame_start);
  build_frame(state->ctx, session, state->text, state->url_buffer, state->host_buffer, state->look.scale, &state->qr,
              &state->network, &state->send_to, &state->message_rows);
  accessible_after_frame(state->access, now);
  if (last_frame_changed(&state->last, state->ctx))
    gdi_render(WINDOW_BACKGROUND);
  else
    nk_clear(state->ctx);  // the same drawing is on the window already
  const TransferSummary transfers = summarize_transfers(&session->transfers, session->file_count);
  taskbar_progress_show(&state->taskbar, &transfers);
  FramePace* pace = &state->pace;
  if (input)
    pace->frames_since_input = 0;
  else if (pace->frames_since_input < SETTLE_FRAMES)
    pace->frames_since_input++;
  pace->transfer_running = transfers.active > 0 || transfers.uploads_active > 0;
  pace->serving = session->serving != 0;
  pace->next_change_ms = screen_next_change_ms(&state->network, &state->message_rows, now);
  // A live region's change held back by its interval is told by a frame at its time.
  const int64_t told_at = accessible_due_ms(state->access);
  if (told_at >= 0 && (pace->next_change_ms < 0 || told_at < pace->next_change_ms)) pace->next_change_ms = told_at;
}

// The frame loop: until the session ends, wakes on a message or when frame_wait_ms says, and
// builds a frame only when frame_due says (ui/frame_pace.h).
void run_frames(WindowState* state) {
  ShareSession* session = state->session;
  bool woke = true;  // the window's first messages, and the first frame
  while (session->running.load() != 0) {
    nk_input_begin(state->ctx);
    if (woke) pump_messages(state);
    const bool handed_over = add_handed_over(session, &state->queue);
    nk_input_end(state->ctx);
    if (session->running.load() == 0) break;
    if (state->dpi != 0 && state->dpi != state->look.dpi) apply_dpi(state, state->dpi);
    // GENERATE QR or RECEIVE FILES changed the screen in the last frame.
    if (window_height(session->serving) != state->look.height)
      fit_screen_height(state, window_height(session->serving));
    const int64_t now = monotonic_ms();
    state->network.now_ms = now;
    if (session->serving && !state->watch) state->watch = network_watch_start(&NETWORK_WATCH_DEFAULTS, state->window);
    bool news = handed_over;
    // High contrast switched on or off: every colour is drawn again.
    if (state->contrast_changed) {
      state->contrast_changed = false;
      window_style_follow_contrast(state->ctx, state->look.scale);
      last_frame_forget(&state->last);
      news = true;
    }
    if (state->watch && state->network.serving_since_ms >= 0)
      news |= network_watch_sync(state->watch, &state->snapshot, &state->network, state->url_buffer, session->port);
    const SessionGlance glance = session_glance(session);
    news |= glance_differs(&glance, &state->glance);
    if (frame_due(&state->pace, woke, news, now)) {
      build_and_render(state, woke, now);
      state->glance = glance;  // the frame read the counters after it: a change meanwhile makes another
    }
    if (session->running.load() == 0) break;  // END SESSION
    woke = wait_for_messages(frame_wait_ms(&state->pace, monotonic_ms()), state->frame_start);
  }
}

}  // namespace

void run_window(ShareSession* session, const char* url, int started) {
  WindowState* state = window_open(session, url, started);
  if (state && state->ctx) {
    run_frames(state);
  } else {
    // Nothing to draw with (no desktop): the session still runs until a phone ends it.
    while (session->running.load() != 0) sleep_ms(FRAME_MS);
  }
  window_close(state);
}
