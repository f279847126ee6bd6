// The desktop window on Windows: a fixed client area (ui/window_style.h) drawn by the GDI backend, a
// polling frame loop, files dropped from Explorer, and the downloads' progress on the taskbar.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "platform/thread.h"
#include "platform/utf16.h"
#include "render/gdi.h"
#include "ui/file_list.h"
#include "ui/network_watch.h"
#include "ui/resources.h"
#include "ui/screens.h"
#include "ui/taskbar_progress.h"
#include "ui/window.h"

namespace {

const wchar_t WINDOW_CLASS[] = L"FerryLink";
const DWORD WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // fixed size: no sizing border
const int FRAME_MS = 20;

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_PAINT: {
      // The frame loop redraws every 20 ms, but not while the open-file dialog runs its own
      // loop: meanwhile a part uncovered shows the last frame again instead of staying blank.
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      gdi_present(dc);
      EndPaint(window, &paint);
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

HWND create_window(HINSTANCE module) {
  WNDCLASSW window_class;
  ZeroMemory(&window_class, sizeof window_class);
  window_class.style = CS_DBLCLKS;  // the backend turns double-click messages into the toolkit's
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = module;
  window_class.hIcon = LoadIconW(module, MAKEINTRESOURCEW(APP_ICON_ID));
  if (!window_class.hIcon) window_class.hIcon = LoadIconW(nullptr, (LPCWSTR)IDI_APPLICATION);
  window_class.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
  window_class.lpszClassName = WINDOW_CLASS;
  RegisterClassW(&window_class);

  RECT outer = {0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
  AdjustWindowRectEx(&outer, WINDOW_STYLE, FALSE, 0);
  HWND window = CreateWindowExW(0, WINDOW_CLASS, WINDOW_CLASS, WINDOW_STYLE | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, module, nullptr);
  if (window) DragAcceptFiles(window, TRUE);
  return window;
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

}  // namespace

void run_window(ShareSession* session, const char* url) {
  const UiText* text = desktop_text();
  HINSTANCE module = GetModuleHandleW(nullptr);
  HWND window = create_window(module);
  HDC dc = window ? GetDC(window) : nullptr;
  GdiFont* font = dc ? gdi_font_create(WINDOW_FONT_FACE, WINDOW_FONT_HEIGHT) : nullptr;
  if (!font) {
    // Nothing to draw with (no desktop): the session still runs until a phone ends it.
    while (session->running.load() != 0) sleep_ms(FRAME_MS);
    if (dc) ReleaseDC(window, dc);
    UnregisterClassW(WINDOW_CLASS, module);
    return;
  }
  nk_context* ctx = gdi_init(font, dc, WINDOW_WIDTH, WINDOW_HEIGHT);
  window_style_apply(ctx);
  TaskbarProgress taskbar;
  taskbar_progress_open(&taskbar, window);

  char url_buffer[URL_BUFFER_SIZE];
  char host_buffer[HOST_BUFFER_SIZE];
  memset(url_buffer, 0, sizeof url_buffer);
  memset(host_buffer, 0, sizeof host_buffer);
  strncpy(url_buffer, url, sizeof url_buffer - 1);
  NetworkStatus network;
  network_status_init(&network);
  NetworkWatch* watch = nullptr;  // looks at the network from the serving screen on
  NetworkSnapshot* snapshot = new (std::nothrow) NetworkSnapshot;

  while (session->running.load() != 0) {
    nk_input_begin(ctx);
    pump_messages(window, session);
    nk_input_end(ctx);
    if (session->running.load() == 0) break;
    network.now_ms = monotonic_ms();
    if (session->serving && !watch && snapshot) watch = network_watch_start(&NETWORK_WATCH_DEFAULTS, window);
    if (watch && network.serving_since_ms >= 0)
      network_watch_sync(watch, snapshot, &network, url_buffer, session->port);
    build_frame(ctx, session, text, url_buffer, host_buffer, &network);
    gdi_render(WINDOW_BACKGROUND);
    const TransferSummary transfers = summarize_transfers(&session->transfers, session->file_count);
    taskbar_progress_show(&taskbar, &transfers);
    Sleep(FRAME_MS);
  }

  network_watch_stop(watch);
  delete snapshot;
  taskbar_progress_close(&taskbar);
  gdi_font_destroy(font);
  ReleaseDC(window, dc);
  UnregisterClassW(WINDOW_CLASS, module);
}
