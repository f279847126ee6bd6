// The address the QR code advertises: the adapter a phone on the same network can most likely reach.
#pragma once
#include <stddef.h>

#include "platform/adapters.h"

// Picks among adapters that are up and not the loopback, best first: a routable (not
// 169.254.x.x) address; an adapter with a default gateway; Wi-Fi or Ethernet rather than a
// tunnel or virtual link; earlier in the system's list. Writes the address to `buffer` if it
// fits `size`; with no candidate the buffer is left as it was.
void choose_lan_address(const AdapterRecord* adapters, int count, char* buffer, size_t size);
// The same for this machine's adapters.
void find_lan_address(char* buffer, size_t size);
