// The window as Active Accessibility shows it to a screen reader (Narrator through Windows' proxy,
// NVDA, JAWS): WM_GETOBJECT for the client area answers an IAccessible whose children are the
// items of the frame built last (ui/access_tree.h), and each frame built raises the focus and
// live-region events a reader listens for. Main thread only: the window's own.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "core/texts.h"
#include "toolkit/nk.h"

struct AccessibleWindow;

// Starts answering for `window`, whose frames `ctx` builds, in the language of `text`. Null when
// COM or memory is lacking: the window then works as before, unheard.
AccessibleWindow* accessible_attach(HWND window, nk_context* ctx, const UiText* text);
// After each frame built (before it is rendered or dropped): the tree follows it, the focus moved
// by Tab or a press is told, and the live regions that changed are told no faster than their
// interval (LIVE_REGION_INTERVAL_MS) at `now_ms` on the monotonic clock. A region's change that
// must wait is told by a later frame.
void accessible_after_frame(AccessibleWindow* access, int64_t now_ms);
// When a frame must be built for a live region's change that had to wait (the monotonic clock's
// ms), or -1: a loop that sleeps while nothing moves takes it as its deadline.
int64_t accessible_due_ms(const AccessibleWindow* access);
// The window procedure's answer to WM_GETOBJECT: the client area's IAccessible of `access` for
// OBJID_CLIENT, what DefWindowProc answers for anything else (and while `access` is null).
LRESULT accessible_get_object(AccessibleWindow* access, HWND window, WPARAM wparam, LPARAM lparam);
// Stops answering: readers holding the object get disconnected; it is freed once they let go.
void accessible_detach(AccessibleWindow* access);
