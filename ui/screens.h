// The window's two screens, rebuilt every frame from the session: the idle screen collects files
// and starts the server, the serving screen shows the address as a QR code and under it what is
// being sent (ui/transfer_status.h) or where a phone finds it (ui/status_rows.h). Main thread only.
#pragma once
#include "core/session.h"
#include "core/texts.h"
#include "server/listener.h"
#include "toolkit/nk.h"
#include "ui/network_status.h"
#include "ui/qr_panel.h"
#include "ui/send_to.h"
#include "ui/message_rows.h"
#include "ui/window_style.h"

// The live regions the screens mark in the toolkit's description of a frame (nk_ferry_live): a
// change of their text is told to a screen reader without the focus moving there.
enum ScreenLiveRegion { LIVE_STATUS = 1, LIVE_UNDER_STATUS = 2, LIVE_LIST_NOTE = 3 };

extern const char WINDOW_NAME[];  // "FerryLink": the toolkit window's name, class and title

// Builds the idle screen (`serving` 0) or the serving screen into the toolkit window begun by
// the caller, and acts on a button in the frame that reports its click: ADD FILES calls
// pick_files, "X" removes an entry, GENERATE QR starts the server and writes the address into
// url_buffer (URL_BUFFER_SIZE bytes; host_buffer, HOST_BUFFER_SIZE bytes, gets the LAN address),
// END SESSION clears `running`. Every size is drawn at `scale` (ui/window_scale.h); `qr` keeps the
// address's QR symbol from frame to frame. `network` holds what the rows under the QR code tell
// (the address, the firewall, the hint) and the idle screen's failed start; a click on the address
// line advertises the next address in url_buffer. The empty idle screen shows `send_to` (ui/send_to.h)
// at its foot when it is given and shown, and a click on it calls send_to_change. The serving
// screen ends with the rows of messages (ui/message_rows.h) when `messages` is given.
void draw_screen(nk_context* ctx, ShareSession* session, const UiText* text, char* url_buffer, char* host_buffer,
                 float scale, QrSymbol* qr, NetworkStatus* network, SendToBox* send_to, MessageRows* messages);

// One frame's toolkit work: the toolkit window over the whole client area (WINDOW_WIDTH x
// window_height(serving), at `scale`; the serving screen without `messages` keeps the idle screen's
// height) with the current screen in it. Input must have been given; the caller renders.
void build_frame(nk_context* ctx, ShareSession* session, const UiText* text, char* url_buffer, char* host_buffer,
                 float scale, QrSymbol* qr, NetworkStatus* network, SendToBox* send_to, MessageRows* messages);
