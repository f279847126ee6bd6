// Window messages into toolkit input: a table for the mouse buttons, a table for the keys.
#include "render/gdi.h"

namespace {

// Alternates the text-edit mode that each release of Insert selects; starts with insert mode.
int insert_toggle = 0;

// The first half of a surrogate pair, until its second half comes: WM_CHAR brings a character
// past U+FFFF (an emoji) as two messages, one UTF-16 unit each. 0 when none waits.
WPARAM high_surrogate = 0;

const int NO_BUTTON = -1;
const int X_BUTTON_FROM_WPARAM = -2;  // the button field in wParam's high word names it

enum Capture { CAPTURE_KEEP, CAPTURE_TAKE, CAPTURE_RELEASE };

// One mouse-button message: up to two toolkit buttons, reported in order with the same state.
struct ButtonMessage {
  UINT message;
  int first;
  int second;
  nk_bool down;
  Capture capture;
};

// The toolkit's double-click is a button of its own that is down between the second press and
// its release. With CS_DBLCLKS the second press of a quick pair arrives only as the double-click
// message, so that message reports the left button down as well (or the click would be lost),
// and every left release lets go of both.
const ButtonMessage BUTTON_MESSAGES[] = {
    {WM_LBUTTONDOWN, NK_BUTTON_LEFT, NO_BUTTON, 1, CAPTURE_TAKE},
    {WM_LBUTTONUP, NK_BUTTON_DOUBLE, NK_BUTTON_LEFT, 0, CAPTURE_RELEASE},
    {WM_LBUTTONDBLCLK, NK_BUTTON_DOUBLE, NK_BUTTON_LEFT, 1, CAPTURE_TAKE},
    {WM_RBUTTONDOWN, NK_BUTTON_RIGHT, NO_BUTTON, 1, CAPTURE_TAKE},
    {WM_RBUTTONUP, NK_BUTTON_RIGHT, NO_BUTTON, 0, CAPTURE_RELEASE},
    {WM_MBUTTONDOWN, NK_BUTTON_MIDDLE, NO_BUTTON, 1, CAPTURE_TAKE},
    {WM_MBUTTONUP, NK_BUTTON_MIDDLE, NO_BUTTON, 0, CAPTURE_RELEASE},
    // An unknown X button field reports no button but still takes and frees the capture.
    {WM_XBUTTONDOWN, X_BUTTON_FROM_WPARAM, NO_BUTTON, 1, CAPTURE_TAKE},
    {WM_XBUTTONUP, X_BUTTON_FROM_WPARAM, NO_BUTTON, 0, CAPTURE_RELEASE},
};

enum KeyCondition { KEY_ALWAYS, KEY_WITH_CTRL, KEY_WITHOUT_CTRL };

// One virtual key: up to two toolkit keys, reported in order with the key's state.
struct KeyMapping {
  WPARAM virtual_key;
  KeyCondition when;
  nk_keys first;
  nk_keys second;
};

// Keys not listed (the Up and Down arrows and Ctrl among them) are not reported; letters without
// Ctrl come as WM_CHAR instead.
const KeyMapping KEY_MAPPINGS[] = {
    {VK_SHIFT, KEY_ALWAYS, NK_KEY_SHIFT, NK_KEY_NONE},
    {VK_LSHIFT, KEY_ALWAYS, NK_KEY_SHIFT, NK_KEY_NONE},
    {VK_RSHIFT, KEY_ALWAYS, NK_KEY_SHIFT, NK_KEY_NONE},
    {VK_DELETE, KEY_ALWAYS, NK_KEY_DEL, NK_KEY_NONE},
    {VK_RETURN, KEY_ALWAYS, NK_KEY_ENTER, NK_KEY_NONE},
    {VK_SEPARATOR, KEY_ALWAYS, NK_KEY_ENTER, NK_KEY_NONE},
    {VK_TAB, KEY_ALWAYS, NK_KEY_TAB, NK_KEY_NONE},
    {VK_BACK, KEY_ALWAYS, NK_KEY_BACKSPACE, NK_KEY_NONE},
    {VK_LEFT, KEY_WITH_CTRL, NK_KEY_TEXT_WORD_LEFT, NK_KEY_NONE},
    {VK_LEFT, KEY_WITHOUT_CTRL, NK_KEY_LEFT, NK_KEY_NONE},
    {VK_RIGHT, KEY_WITH_CTRL, NK_KEY_TEXT_WORD_RIGHT, NK_KEY_NONE},
    {VK_RIGHT, KEY_WITHOUT_CTRL, NK_KEY_RIGHT, NK_KEY_NONE},
    {VK_HOME, KEY_ALWAYS, NK_KEY_TEXT_START, NK_KEY_SCROLL_START},
    {VK_END, KEY_ALWAYS, NK_KEY_TEXT_END, NK_KEY_SCROLL_END},
    {VK_PRIOR, KEY_ALWAYS, NK_KEY_SCROLL_UP, NK_KEY_NONE},
    {VK_NEXT, KEY_ALWAYS, NK_KEY_SCROLL_DOWN, NK_KEY_NONE},
    {VK_ESCAPE, KEY_ALWAYS, NK_KEY_TEXT_RESET_MODE, NK_KEY_NONE},
    {'A', KEY_WITH_CTRL, NK_KEY_TEXT_SELECT_ALL, NK_KEY_NONE},
    {'B', KEY_WITH_CTRL, NK_KEY_TEXT_LINE_START, NK_KEY_NONE},
    {'C', KEY_WITH_CTRL, NK_KEY_COPY, NK_KEY_NONE},
    {'E', KEY_WITH_CTRL, NK_KEY_TEXT_LINE_END, NK_KEY_NONE},
    {'R', KEY_WITH_CTRL, NK_KEY_TEXT_REDO, NK_KEY_NONE},
    {'V', KEY_WITH_CTRL, NK_KEY_PASTE, NK_KEY_NONE},
    {'X', KEY_WITH_CTRL, NK_KEY_CUT, NK_KEY_NONE},
    {'Z', KEY_WITH_CTRL, NK_KEY_TEXT_UNDO, NK_KEY_NONE},
};

nk_context* context() { return &gdi_backend.ctx; }

// Client coordinates are signed 16-bit: negative left of or above the window while captured.
int mouse_x(LPARAM lparam) { return (int)(short)LOWORD(lparam); }
int mouse_y(LPARAM lparam) { return (int)(short)HIWORD(lparam); }

// The high word of wParam names the X button: 1 (XBUTTON1) or 2 (XBUTTON2), else none.
int x_button(WPARAM wparam) {
  switch (HIWORD(wparam)) {
    case XBUTTON1: return NK_BUTTON_X1;
    case XBUTTON2: return NK_BUTTON_X2;
    default: return NO_BUTTON;
  }
}

const ButtonMessage* find_button_message(UINT message) {
  for (const ButtonMessage& entry : BUTTON_MESSAGES) {
    if (entry.message == message) return &entry;
  }
  return nullptr;
}

bool handle_button(HWND window, const ButtonMessage* entry, WPARAM wparam, LPARAM lparam) {
  const int x = mouse_x(lparam);
  const int y = mouse_y(lparam);
  const int first = entry->first == X_BUTTON_FROM_WPARAM ? x_button(wparam) : entry->first;
  if (first != NO_BUTTON) nk_input_button(context(), (nk_buttons)first, x, y, entry->down);
  if (entry->second != NO_BUTTON) {
    nk_input_button(context(), (nk_buttons)entry->second, x, y, entry->down);
  }
  // Capture keeps the button-up coming to this window when the mouse is released outside it.
  if (entry->capture == CAPTURE_TAKE) SetCapture(window);
  if (entry->capture == CAPTURE_RELEASE) ReleaseCapture();
  return true;
}

bool ctrl_held() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

const KeyMapping* find_key(WPARAM virtual_key, bool ctrl) {
  for (const KeyMapping& entry : KEY_MAPPINGS) {
    if (entry.virtual_key != virtual_key) continue;
    if (entry.when == KEY_WITH_CTRL && !ctrl) continue;
    if (entry.when == KEY_WITHOUT_CTRL && ctrl) continue;
    return &entry;
  }
  return nullptr;
}

// Insert flips the mode at its release and reports the mode key down only: the toolkit reads
// it as a press and never needs it released.
bool handle_insert(nk_bool down) {
  if (down) return true;
  insert_toggle = insert_toggle == 0 ? 1 : 0;
  nk_input_key(context(), insert_toggle ? NK_KEY_TEXT_INSERT_MODE : NK_KEY_TEXT_REPLACE_MODE, 1);
  return true;
}

bool handle_key(WPARAM virtual_key, LPARAM lparam) {
  // Bit 31 is the transition state: 0 while the key goes (or repeats) down, 1 at its release.
  const nk_bool down = ((DWORD)lparam & 0x80000000u) == 0;
  if (virtual_key == VK_INSERT) return handle_insert(down);
  const KeyMapping* entry = find_key(virtual_key, ctrl_held());
  if (!entry) return false;
  nk_input_key(context(), entry->first, down);
  if (entry->second != NK_KEY_NONE) nk_input_key(context(), entry->second, down);
  return true;
}

// One WM_CHAR's unit: a character of its own, or half of a pair joined into one character. A half
// without its other half is dropped.
void take_char_unit(WPARAM unit) {
  const bool high = unit >= 0xD800 && unit <= 0xDBFF;
  const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
  const WPARAM before = high_surrogate;
  high_surrogate = high ? unit : 0;
  if (high) return;
  if (!low)
    nk_input_unicode(context(), (nk_rune)unit);
  else if (before != 0)
    nk_input_unicode(context(), (nk_rune)(0x10000 + ((before - 0xD800) << 10) + (unit - 0xDC00)));
}

void paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  gdi_present(dc);
  EndPaint(window, &ps);
}

}  // namespace

bool gdi_handle_event(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const ButtonMessage* button = find_button_message(message);
  if (button) return handle_button(window, button, wparam, lparam);
  switch (message) {
    case WM_SIZE: gdi_resize(LOWORD(lparam), HIWORD(lparam)); return false;
    case WM_PAINT: paint(window); return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return handle_key(wparam, lparam);
    case WM_CHAR:
      // Control characters (Enter, Backspace, Tab) already came as keys.
      if (wparam < 32) return false;
      take_char_unit(wparam);
      return true;
    case WM_MOUSEMOVE: nk_input_motion(context(), mouse_x(lparam), mouse_y(lparam)); return true;
    case WM_MOUSEWHEEL: {
      const short delta = (short)HIWORD(wparam);
      nk_input_scroll(context(), nk_vec2(0, (float)delta / (float)WHEEL_DELTA));
      return true;
    }
    default: return false;
  }
}
