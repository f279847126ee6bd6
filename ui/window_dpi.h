// The DPI of the monitor a window is on, and the window's outer size for a client area at a DPI.
// The newer Win32 calls are looked up at run time: the program still starts on a Windows 10
// that lacks them, and then works at the system's DPI. Windows only.
#pragma once
#include <windows.h>

// The DPI of the monitor `window` is on: GetDpiForWindow (Windows 10 1607), else GetDpiForMonitor
// (shcore, Windows 8.1), else the screen's LOGPIXELSY; 96 when none of them answers.
unsigned int window_dpi(HWND window);

// The outer size of a window of `style` (no menu, no extended style) whose client area is
// width x height at `dpi`: AdjustWindowRectExForDpi, else AdjustWindowRectEx at the system's DPI.
SIZE outer_size_for_dpi(int width, int height, DWORD style, unsigned int dpi);
