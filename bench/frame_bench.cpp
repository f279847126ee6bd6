// One frame of each screen, many times over: the toolkit's build of the frame, the comparison with
// the last rendered frame that lets an unchanged frame go undrawn and, on Windows, the GDI
// backend's render of it into a real window of the program's size. Prints the median per frame.
// Usage: frame_bench [FRAMES]
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/session.h"
#include "core/texts.h"
#include "ui/last_frame.h"
#include "ui/open_folder.h"
#include "ui/screens.h"

#ifdef _WIN32
#include "render/gdi.h"
#else
// The benchmark clicks nothing; the screens only need the symbols.
void pick_files(ShareSession*) {}
void open_folder(const char*) {}
void send_to_change(SendToBox*, bool) {}
bool open_web_link(const char*) { return true; }
#endif

namespace {

const int DEFAULT_FRAMES = 1000;
const int WARM_UP_FRAMES = 20;
const char SERVING_URL[] = "http://192.168.1.23:9877";
const char* const PATHS[] = {
    "C:\\Users\\ana\\Pictures\\Holidays 2024\\beach at sunset.jpg",
    "C:\\Users\\ana\\Documents\\tickets.pdf",
    "C:\\Users\\ana\\Music\\canción ñ.mp3",
    "D:\\video\\birthday.mp4",
    "C:\\Users\\ana\\Desktop\\notes.txt",
};

struct Screen {
  const char* name;
  int serving;
};

double micros(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

#ifdef _WIN32
float fake_width(nk_handle, float, const char*, int) { return 0; }
nk_context* make_context(nk_user_font*) {
  WNDCLASSW wc;
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"FrameBench";
  RegisterClassW(&wc);
  RECT r = {0, 0, WINDOW_WIDTH, WINDOW_HEIGHT};
  AdjustWindowRectEx(&r, WS_CAPTION | WS_SYSMENU, FALSE, 0);
  HWND window = CreateWindowExW(0, L"FrameBench", L"FrameBench", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return nullptr;
  GdiFont* font = gdi_font_create(WINDOW_FONT_FACE, WINDOW_FONT_HEIGHT);
  return font ? gdi_init(font, GetDC(window), WINDOW_WIDTH, WINDOW_HEIGHT) : nullptr;
}
void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}
// Draws the frame into the back buffer, shows it and empties the command list.
void render(nk_context*) { gdi_render(WINDOW_BACKGROUND); }
#else
// Every byte 7 pixels wide, as the toolkit's own tests measure.
float fake_width(nk_handle, float, const char*, int length) { return 7.0f * (float)length; }
nk_context* make_context(nk_user_font* font) {
  static nk_context ctx;
  font->height = WINDOW_FONT_HEIGHT;
  font->width = fake_width;
  return nk_init_default(&ctx, font) ? &ctx : nullptr;
}
void pump() {}
void render(nk_context* ctx) { nk_clear(ctx); }
#endif

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? atoi(argv[1]) : DEFAULT_FRAMES;
  if (frames <= 0) return 2;
  nk_user_font font = {nk_handle_ptr(nullptr), WINDOW_FONT_HEIGHT, fake_width};
  nk_context* ctx = make_context(&font);
  if (!ctx) {
    fprintf(stderr, "frame_bench: no toolkit context (is there a display?)\n");
    return 1;
  }
  window_style_apply(ctx);
  const Screen screens[] = {{"idle, five files", 0}, {"serving, QR code", 1}};
  for (const Screen& screen : screens) {
    ShareSession session;
    session_clear(&session);
    if (session_alloc_files(&session) != 0) return 1;
    session.running.store(1);
    for (const char* path : PATHS)
      if (session_add_path(&session, path) != 0) return 1;
    session.serving = screen.serving;
    char url[URL_BUFFER_SIZE] = {0};
    char host[HOST_BUFFER_SIZE] = {0};
    snprintf(url, sizeof url, "%s", SERVING_URL);
    static QrSymbol qr;  // large for the stack of a loop body; encoded once, as in the window
    qr.kept = false;
    NetworkStatus network;
    network_status_init(&network);
    static MessageRows messages;  // the field holds a whole text: large for the stack
    message_rows_init(&messages);

    // Every frame is rendered, as if each one had changed; the comparison beside it finds the
    // same frame as the last, the case of a window with nothing moving.
    std::vector<double> build_us, compare_us, render_us;
    LastFrame last = {nullptr, 0, 0, false};
    for (int i = 0; i < WARM_UP_FRAMES + frames; i++) {
      nk_input_begin(ctx);
      pump();
      nk_input_end(ctx);
      auto t0 = std::chrono::steady_clock::now();
      build_frame(ctx, &session, &TEXT_EN, url, host, 1.0f, &qr, &network, nullptr, &messages);
      auto t1 = std::chrono::steady_clock::now();
      last_frame_changed(&last, ctx);
      auto t2 = std::chrono::steady_clock::now();
      render(ctx);
      auto t3 = std::chrono::steady_clock::now();
      if (i < WARM_UP_FRAMES) continue;
      build_us.push_back(micros(t1 - t0));
      compare_us.push_back(micros(t2 - t1));
      render_us.push_back(micros(t3 - t2));
    }
    last_frame_free(&last);
#ifdef _WIN32
    printf("%-18s build %8.1f us   compare %6.1f us   render %8.1f us   (median of %d frames)\n", screen.name,
           median(build_us), median(compare_us), median(render_us), frames);
#else
    printf("%-18s build %8.1f us   compare %6.1f us   (median of %d frames)\n", screen.name, median(build_us),
           median(compare_us), frames);
#endif
    session_free_files(&session);
  }
  return 0;
}
