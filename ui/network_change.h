// Word from the system that its addresses or interfaces changed, so that the network watch
// (ui/network_watch.h) looks at once instead of on its slow round. On Windows through
// NotifyUnicastIpAddressChange and NotifyIpInterfaceChange; elsewhere, and where the system
// offers neither, nothing is told and the slow round alone finds changes.
#pragma once

struct NetworkChange;

// Calls on_change(context) on a system thread after each change, until network_change_stop.
// Null when nothing will be told.
NetworkChange* network_change_start(void (*on_change)(void* context), void* context);
// No call runs or comes after it returns. Null does nothing.
void network_change_stop(NetworkChange* change);
