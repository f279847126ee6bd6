// The desktop window on Windows: a client area of the current screen's size (ui/window_style.h) at
// the monitor's scale, drawn by the GDI backend, a polling frame loop that renders only frames that
// changed, files dropped from Explorer and handed over by `FerryLink.exe --add`, and the downloads'
// progress on the taskbar.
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
// The window's extra bytes: the hand-over queue, then the client area's height at scale 1 (the
// current screen's), which a change of DPI keeps.
const int QUEUE_SLOT = 0;
const int HEIGHT_SLOT = sizeof(LONG_PTR);

// Payloads handed over by --add wait here until the frame loop adds them, so that the list never
// changes under the open-file dialog's own message loop. The window's extra bytes point to it.
const int HAND_OVERS_WAITING = 8;
struct HandOverQueue {
  char* payloads[HAND_OVERS_WAITING];
  size_t lengths[HAND_OVERS_WAITING];
  int count;
};

// A WM_COPYDATA: kept when it is this user's own FerryLink handing over a well-formed payload, and
// the window comes to the front. TRUE when kept; anything else changes nothing.
LRESULT take_copy_data(HWND window, HWND sender, const COPYDATASTRUCT* data) {
  HandOverQueue* queue = (HandOverQueue*)GetWindowLongPtrW(window, QUEUE_SLOT);
  if (!queue || !data || data->dwData != HAND_OVER_KIND || queue->count >= HAND_OVERS_WAITING) return FALSE;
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
void add_handed_over(ShareSession* session, HandOverQueue* queue) {
  for (int i = 0; i < queue->count; i++) {
    const char** paths = (const char**)calloc(HAND_OVER_PATHS_MAX, sizeof(char*));
    const int count = paths ? hand_over_read(queue->payloads[i], queue->lengths[i], paths, HAND_OVER_PATHS_MAX) : -1;
    if (count > 0) add_named_paths(session, paths, count);
    free(paths);
    free(queue->payloads[i]);
  }
  queue->count = 0;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COPYDATA: return take_copy_data(window, (HWND)wparam, (const COPYDATASTRUCT*)lparam);
    case WM_GETOBJECT: return accessible_get_object(window, wparam, lparam);
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE: contrast_setting_changed(window); return DefWindowProcW(window, message, wparam, lparam);
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_PAINT: {
      // The frame loop draws only frames that changed, and none while the open-file dialog runs
      // its own loop: the back buffer holds the last frame drawn, shown again here.
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      gdi_present(dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_GETDPISCALEDSIZE: {
      // Asked before a move to a monitor of another scale: the client area of that scale exactly,
      // which WM_DPICHANGED then suggests.
      const unsigned int dpi = (unsigned int)wparam;
      const float scale = scale_for_dpi(dpi);
      const int height = (int)GetWindowLongPtrW(window, HEIGHT_SLOT);
      *(SIZE*)lparam = outer_size_for_dpi(scaled_px(WINDOW_WIDTH, scale), scaled_px(height, scale), WINDOW_STYLE, dpi);
      return TRUE;
    }
    case WM_DPICHANGED: {
      // Take the suggested rectangle; the frame loop finds the new DPI here and scales the drawing.
      const RECT* suggested = (const RECT*)lparam;
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowLongPtrW(window, GWLP_USERDATA, (LONG_PTR)HIWORD(wparam));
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

// Dropped files and folders join the list as named ones do, until it takes no more; once serving,
// the list is read-only and drops are ignored.
void add_dropped_files(ShareSession* session, HDROP drop) {
  const UINT count = session->serving == 0 ? DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) : 0;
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

// The window, shown with the client area (`height` at scale 1) of its monitor's scale; its DPI is
// kept in GWLP_USERDATA, where WM_DPICHANGED puts a new one.
HWND create_window(HINSTANCE module, int height) {
  WNDCLASSW window_class;
  ZeroMemory(&window_class, sizeof window_class);
  window_class.style = CS_DBLCLKS;  // the backend turns double-click messages into the toolkit's
  window_class.lpfnWndProc = window_proc;
  window_class.cbWndExtra = 2 * sizeof(LONG_PTR);  // QUEUE_SLOT and HEIGHT_SLOT
  window_class.hInstance = module;
  window_class.hIcon = LoadIconW(module, MAKEINTRESOURCEW(APP_ICON_ID));
  if (!window_class.hIcon) window_class.hIcon = LoadIconW(nullptr, (LPCWSTR)IDI_APPLICATION);
  window_class.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
  window_class.lpszClassName = WINDOW_CLASS;
  RegisterClassW(&window_class);

  // Made hidden at scale 1: only a window tells the DPI of the monitor it is on.
  const SIZE base = outer_size_for_dpi(WINDOW_WIDTH, height, WINDOW_STYLE, BASE_DPI);
  HWND window = CreateWindowExW(0, WINDOW_CLASS, WINDOW_CLASS, WINDOW_STYLE, CW_USEDEFAULT, CW_USEDEFAULT, base.cx,
                                base.cy, nullptr, nullptr, module, nullptr);
  if (!window) return nullptr;
  const unsigned int dpi = window_dpi(window);
  const float scale = scale_for_dpi(dpi);
  const SIZE outer = outer_size_for_dpi(scaled_px(WINDOW_WIDTH, scale), scaled_px(height, scale), WINDOW_STYLE, dpi);
  SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowLongPtrW(window, GWLP_USERDATA, (LONG_PTR)dpi);
  SetWindowLongPtrW(window, HEIGHT_SLOT, (LONG_PTR)height);
  DragAcceptFiles(window, TRUE);
  ShowWindow(window, SW_SHOW);
  return window;
}

// The window's look at one DPI: its scale, the font made for it, and the client area's height at
// scale 1 (the screen's it was sized for).
struct WindowLook {
  unsigned int dpi;
  float scale;
  GdiFont* font;
  int height;
};

GdiFont* font_for_scale(float scale) { return gdi_font_create(WINDOW_FONT_FACE, scaled_px(WINDOW_FONT_HEIGHT, scale)); }

// Moves everything drawn to `dpi`: a font of that scale (the old one stays when none can be made),
// a back buffer of the client area's new size and the window's style. Between frames only: the
// last frame's commands, which name the old font, are gone.
void apply_dpi(WindowLook* look, nk_context* ctx, unsigned int dpi, LastFrame* last) {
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
  window_style_follow_contrast(ctx, scale);
  last_frame_forget(last);
}

// Gives the client area the current screen's height (`height` at scale 1) at the window's scale,
// its top-left kept, unless that pushes its bottom out of the monitor's work area: then it moves
// up as far as needed, but never above the work area's top. A new back buffer of that size.
void fit_screen_height(HWND window, WindowLook* look, int height, LastFrame* last) {
  look->height = height;
  SetWindowLongPtrW(window, HEIGHT_SLOT, (LONG_PTR)height);
  const int width_px = scaled_px(WINDOW_WIDTH, look->scale);
  const int height_px = scaled_px(height, look->scale);
  const SIZE outer = outer_size_for_dpi(width_px, height_px, WINDOW_STYLE, look->dpi);
  RECT now;
  if (!GetWindowRect(window, &now)) return;
  LONG top = now.top;
  MONITORINFO monitor;
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    if (top + outer.cy > monitor.rcWork.bottom) top = monitor.rcWork.bottom - outer.cy;
    if (top < monitor.rcWork.top) top = monitor.rcWork.top;
  }
  SetWindowPos(window, nullptr, now.left, top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  gdi_resize((unsigned int)width_px, (unsigned int)height_px);
  last_frame_forget(last);
}

bool is_button_down(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN ||
         message == WM_MBUTTONDOWN || message == WM_XBUTTONDOWN;
}

// Empties the queue into the toolkit's input. A quit message ends the session at once.
// A button going down ends the pass: the toolkit reports a click only in a frame that sees the
// button down, and a quick click or a touchpad tap often queues its button-up right behind.
void pump_messages(HWND window, ShareSession* session) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      session->running.store(0);
      return;
    }
    if (msg.message == WM_DROPFILES) {
      add_dropped_files(session, (HDROP)msg.wParam);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    gdi_handle_event(window, msg.message, msg.wParam, msg.lParam);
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

// Waits FRAME_MS from now; true when messages wait to be taken (also ones left in the queue). A
// message wakes the wait, and the rest of the frame is slept then, so frames keep their rhythm.
// The queue is looked at only when it holds something: under wine a look at an empty queue is a
// call to the wineserver, which 50 frames a second turn into most of an idle window's CPU.
bool wait_for_next_frame() {
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  if (MsgWaitForMultipleObjectsEx(0, nullptr, FRAME_MS, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0)
    return false;
  Sleep(frame_ms_left(start));
  return true;
}

}  // namespace

void run_window(ShareSession* session, const char* url, int started) {
  const UiText* text = desktop_text();
  HINSTANCE module = GetModuleHandleW(nullptr);
  // The message_rows passed both ways: the field alone holds a whole text, too large for the stack.
  // Without them the serving screen has no rows to grow for.
  MessageRows* message_rows = new (std::nothrow) MessageRows;
  if (message_rows) message_rows_init(message_rows);
  if (message_rows) message_rows->put_on_clipboard = gdi_clipboard_put;
  HWND window = create_window(module, window_height(session->serving && message_rows));
  HDC dc = window ? GetDC(window) : nullptr;
  const unsigned int dpi = window ? (unsigned int)GetWindowLongPtrW(window, GWLP_USERDATA) : BASE_DPI;
  WindowLook look = {dpi, scale_for_dpi(dpi), nullptr, window_height(session->serving && message_rows)};
  look.font = dc ? font_for_scale(look.scale) : nullptr;
  if (!look.font) {
    // Nothing to draw with (no desktop): the session still runs until a phone ends it.
    delete message_rows;
    while (session->running.load() != 0) sleep_ms(FRAME_MS);
    if (dc) ReleaseDC(window, dc);
    UnregisterClassW(WINDOW_CLASS, module);
    return;
  }
  nk_context* ctx = gdi_init(look.font, dc, (unsigned int)scaled_px(WINDOW_WIDTH, look.scale),
                             (unsigned int)scaled_px(look.height, look.scale));
  window_style_follow_contrast(ctx, look.scale);
  LastFrame last = {nullptr, 0, 0, false};
  TaskbarProgress taskbar;
  taskbar_progress_open(&taskbar, window);
  AccessibleWindow* access = accessible_attach(window, ctx, text);

  char url_buffer[URL_BUFFER_SIZE];
  char host_buffer[HOST_BUFFER_SIZE];
  QrSymbol qr;
  memset(url_buffer, 0, sizeof url_buffer);
  memset(host_buffer, 0, sizeof host_buffer);
  memset(&qr, 0, sizeof qr);
  strncpy(url_buffer, url, sizeof url_buffer - 1);
  NetworkStatus network;
  network_status_init(&network);
  network.no_free_port = started == NO_FREE_PORT;  // said at once, as GENERATE QR says it
  SendToBox send_to;
  send_to_read(&send_to);
  // Only a window whose frame loop runs takes files handed over.
  HandOverQueue queue;
  memset(&queue, 0, sizeof queue);
  SetWindowLongPtrW(window, QUEUE_SLOT, (LONG_PTR)&queue);
  NetworkWatch* watch = nullptr;  // looks at the network from the serving screen on
  NetworkSnapshot* snapshot = new (std::nothrow) NetworkSnapshot;

  bool messages = true;  // the window's first ones
  while (session->running.load() != 0) {
    nk_input_begin(ctx);
    if (messages) pump_messages(window, session);
    add_handed_over(session, &queue);
    nk_input_end(ctx);
    if (session->running.load() == 0) break;
    const unsigned int now_dpi = (unsigned int)GetWindowLongPtrW(window, GWLP_USERDATA);
    if (now_dpi != 0 && now_dpi != look.dpi) apply_dpi(&look, ctx, now_dpi, &last);
    if (contrast_change_taken(window)) {
      window_style_follow_contrast(ctx, look.scale);
      last_frame_forget(&last);
    }
    // GENERATE QR or RECEIVE FILES changed the screen in the last frame.
    if (window_height(session->serving && message_rows) != look.height)
      fit_screen_height(window, &look, window_height(session->serving && message_rows), &last);
    network.now_ms = monotonic_ms();
    if (session->serving && !watch && snapshot) watch = network_watch_start(&NETWORK_WATCH_DEFAULTS, window);
    if (watch && network.serving_since_ms >= 0)
      network_watch_sync(watch, snapshot, &network, url_buffer, session->port);
    build_frame(ctx, session, text, url_buffer, host_buffer, look.scale, &qr, &network, &send_to, message_rows);
    accessible_after_frame(access, network.now_ms);
    if (last_frame_changed(&last, ctx))
      gdi_render(WINDOW_BACKGROUND);
    else
      nk_clear(ctx);  // the same drawing is on the window already
    const TransferSummary transfers = summarize_transfers(&session->transfers, session->file_count);
    taskbar_progress_show(&taskbar, &transfers);
    messages = wait_for_next_frame();
  }

  SetWindowLongPtrW(window, QUEUE_SLOT, 0);
  for (int i = 0; i < queue.count; i++) free(queue.payloads[i]);  // came after the last frame: the session ends
  network_watch_stop(watch);
  delete snapshot;
  if (message_rows) message_rows_free(message_rows);
  delete message_rows;
  accessible_detach(access);
  taskbar_progress_close(&taskbar);
  last_frame_free(&last);
  gdi_font_destroy(look.font);
  ReleaseDC(window, dc);
  UnregisterClassW(WINDOW_CLASS, module);
}
