// Shows the serving screen in a window of the program's size, drawn by the program's own screens
// and backend, from facts given here instead of read from the system: for screenshots of what
// wine cannot make happen (Windows Firewall blocking FerryLink). Windows only.
//   screen_render firewall SECONDS   the serving screen of a Public network whose firewall blocks FerryLink
//   screen_render text SECONDS       the serving screen, receiving, with a link the phone sent
//   screen_render contrast SECONDS   the serving screen, receiving, in high contrast: Windows' "High
//                                    Contrast Black" colours, set for the moment the window reads
//                                    them (wine keeps high contrast itself off)
// Runs SECONDS, or until its window is closed; exit status 2 when no window could be made.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/session.h"
#include "core/message_shelf.h"
#include "core/texts.h"
#include "platform/thread.h"
#include "render/gdi.h"
#include "server/listener.h"
#include "ui/screens.h"
#include "ui/window.h"
#include "ui/window_contrast_win.h"
#include "ui/window_scale.h"

namespace {
const wchar_t CLASS_NAME[] = L"FerryLinkScreen";

HWND create_window(int height) {
  WNDCLASSW wc;
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
  wc.lpszClassName = CLASS_NAME;
  RegisterClassW(&wc);
  const DWORD style = WS_CAPTION | WS_SYSMENU;
  RECT r = {0, 0, WINDOW_WIDTH, height};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  return CreateWindowExW(0, CLASS_NAME, CLASS_NAME, style | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
}

// A Wi-Fi on a Public network, where Windows' first-run question was cancelled: a block rule.
void block_on_public(NetworkStatus* network, char* url, int port) {
  AdapterRecord wifi;
  memset(&wifi, 0, sizeof wifi);
  wifi.up = 1;
  wifi.kind = ADAPTER_WIFI;
  wifi.has_gateway = 1;
  strcpy(wifi.usable_ipv4, "192.168.1.23");
  strcpy(wifi.name, "Wi-Fi");
  strcpy(wifi.id, "{4E0E7B5C-0B8E-4A52-9D0E-7A1D3F2C9B11}");
  network_status_take_adapters(network, &wifi, 1, url, port);
  FirewallFacts facts;
  memset(&facts, 0, sizeof facts);
  facts.known = 1;
  facts.category = NETWORK_PUBLIC;
  facts.enabled = 1;
  strcpy(facts.program, "C:\\Users\\ana\\Downloads\\FerryLink.exe");
  facts.rule_count = 1;
  FirewallRule* rule = &facts.rules[0];
  strcpy(rule->name, "FerryLink");
  strcpy(rule->program, facts.program);
  rule->inbound = rule->enabled = 1;
  rule->profiles = FIREWALL_PROFILE_PUBLIC;
  rule->protocol = FIREWALL_TCP;
  network_status_take_firewall(network, &facts, wifi.id);
}
// The colours of Windows' "High Contrast Black" scheme through GetSysColor, as the window reads
// them: set in wine's session, read, and the session's own put back at once.
SystemColors high_contrast_black() {
  const int roles[] = {COLOR_WINDOW,    COLOR_WINDOWTEXT,    COLOR_BTNFACE,  COLOR_BTNTEXT,
                       COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_HOTLIGHT, COLOR_GRAYTEXT};
  const COLORREF scheme[] = {RGB(0, 0, 0),      RGB(255, 255, 255), RGB(0, 0, 0),     RGB(255, 255, 255),
                             RGB(26, 235, 255), RGB(0, 0, 0),       RGB(255, 255, 0), RGB(63, 242, 63)};
  const int count = (int)(sizeof roles / sizeof roles[0]);
  COLORREF before[sizeof roles / sizeof roles[0]];
  for (int i = 0; i < count; i++) before[i] = GetSysColor(roles[i]);
  SetSysColors(count, roles, scheme);
  const SystemColors colors = system_colors_read();
  SetSysColors(count, roles, before);
  return colors;
}
}  // namespace

int main(int argc, char** argv) {
  const bool firewall = argc >= 3 && strcmp(argv[1], "firewall") == 0;
  const bool contrast = argc >= 3 && strcmp(argv[1], "contrast") == 0;
  const bool phone_text = (argc >= 3 && strcmp(argv[1], "text") == 0) || contrast;
  if (!firewall && !phone_text) {
    fprintf(stderr, "usage: screen_render firewall|text|contrast SECONDS\n");
    return 1;
  }
  const int64_t until = monotonic_ms() + 1000 * (int64_t)atoi(argv[2]);
  // The firewall's screen as it was before the rows of messages; the messages' screen with them.
  const int height = phone_text ? SERVING_WINDOW_HEIGHT : WINDOW_HEIGHT;
  HWND window = create_window(height);
  GdiFont* font = window ? gdi_font_create(WINDOW_FONT_FACE, WINDOW_FONT_HEIGHT) : nullptr;
  if (!font) return 2;
  nk_context* ctx = gdi_init(font, GetDC(window), WINDOW_WIDTH, (unsigned int)height);
  if (ctx) set_window_style(ctx, 1);  // the program's look, at 96 DPI
  const SystemColors scheme = contrast ? high_contrast_black() : SystemColors{};
  if (ctx && contrast) window_style_high_contrast(ctx, &scheme);
  ShareSession session;
  session_clear(&session);
  if (!ctx || session_alloc_files(&session) != 0) return 2;
  session.running.store(1);
  session.serving = 1;
  session.port = DEFAULT_PORT;
  char url[URL_BUFFER_SIZE], host[HOST_BUFFER_SIZE] = "";
  snprintf(url, sizeof url, "http://192.168.1.23:%d", DEFAULT_PORT);
  NetworkStatus network;
  network_status_init(&network);
  static QrSymbol qr;  // large for the stack
  static MessageRows messages;
  message_rows_init(&messages);
  if (phone_text) session.receiving.store(1);
  if (phone_text && !contrast) {
    const char link[] = "https://example.com/menu?day=friday";
    message_shelf_put(&session.messages, MESSAGE_FROM_PHONE, link, sizeof link - 1);
  }
  const UiText* text = desktop_text();
  bool fed = false;
  while (IsWindow(window) && monotonic_ms() < until) {
    nk_input_begin(ctx);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    nk_input_end(ctx);
    network.now_ms = monotonic_ms();
    build_frame(ctx, &session, text, url, host, 1, &qr, &network, nullptr, phone_text ? &messages : nullptr);
    // The watch's findings come once serving has begun, as in the program.
    if (!fed && firewall) block_on_public(&network, url, session.port);
    fed = true;
    gdi_render(contrast ? scheme.window : WINDOW_BACKGROUND);
    Sleep(FRAME_MS);
  }
  message_rows_free(&messages);
  session_free_files(&session);
  return 0;
}
