// The Windows side of the hand-over (ui/hand_over.h) that the window needs to take one.
#pragma once
#include <windows.h>

// The class of the window's own, which --add finds it by.
extern const wchar_t FERRY_WINDOW_CLASS[];
// Whether a WM_COPYDATA's sender (its wParam) is this user's own FerryLink handing files over: a
// window of the hand-over's class, in a process running as the same user as this one.
bool hand_over_sender_is_own(HWND sender);
