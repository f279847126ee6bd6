/*
 * Finds a window's DPI by asking a chain of Windows calls in turn, where 0 means "no answer" and
 * passes the question on. Calls that an older system may lack are fetched by name, since a direct
 * import would stop the program from loading there.
 */
#include "ui/window_dpi.h"

#include "ui/window_scale.h"

namespace {

typedef UINT(WINAPI* GetDpiForWindowFn)(HWND);
typedef HRESULT(WINAPI* GetDpiForMonitorFn)(HMONITOR, int, UINT*, UINT*);
typedef BOOL(WINAPI* AdjustWindowRectExForDpiFn)(RECT*, DWORD, BOOL, DWORD, UINT);

const int MDT_EFFECTIVE_DPI_VALUE = 0;  // MONITOR_DPI_TYPE's MDT_EFFECTIVE_DPI

// A function of a loaded library, or null. The detour through void* keeps GCC's function-cast
// warning quiet: the type is the documented one.
template <typename Fn>
Fn library_function(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The handle is borrowed, since GetModuleHandleW adds no reference, so it must not be passed to
// FreeLibrary.
HMODULE user32() { return GetModuleHandleW(L"user32.dll"); }

unsigned int monitor_dpi(HWND window) {
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  auto get_dpi = library_function<GetDpiForMonitorFn>(shcore, "GetDpiForMonitor");
  UINT x = 0, y = 0;
  const bool found = get_dpi && SUCCEEDED(get_dpi(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY),
                                                  MDT_EFFECTIVE_DPI_VALUE, &x, &y));
  // Only after the call above, because get_dpi points into this library.
  if (shcore) FreeLibrary(shcore);
  return found ? y : 0;
}

unsigned int screen_dpi() {
  HDC screen = GetDC(nullptr);
  if (!screen) return 0;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? (unsigned int)dpi : 0;
}

}  // namespace

unsigned int window_dpi(HWND window) {
  auto for_window = library_function<GetDpiForWindowFn>(user32(), "GetDpiForWindow");
  unsigned int dpi = for_window ? for_window(window) : 0;
  if (dpi == 0) dpi = monitor_dpi(window);
  if (dpi == 0) dpi = screen_dpi();
  return dpi == 0 ? BASE_DPI : dpi;
}

SIZE outer_size_for_dpi(int width, int height, DWORD style, unsigned int dpi) {
  RECT outer = {0, 0, width, height};
  auto adjust = library_function<AdjustWindowRectExForDpiFn>(user32(), "AdjustWindowRectExForDpi");
  if (!adjust || !adjust(&outer, style, FALSE, 0, dpi)) {
    // Starts again from the client area, so that nothing a failed call left in the rectangle is
    // counted.
    outer = RECT{0, 0, width, height};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
  }
  // The frame reaches left of and above 0, so the size is a difference: a left of -3 and a right
  // of 323 make 326.
  return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}
