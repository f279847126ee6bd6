// The address the QR code advertises: the adapter a phone on the same network can most likely reach.
#pragma once
#include <stddef.h>

#include "platform/adapters.h"

const int MAX_LAN_ADDRESSES = 8;  // more than a PC has networks a phone could be on

// One address a phone might reach this machine at, with the adapter that carries it.
struct LanAddress {
  char address[ADDRESS_TEXT_SIZE];
  char adapter_name[ADAPTER_NAME_SIZE];
  char adapter_id[ADAPTER_ID_SIZE];
};

// The candidates among `adapters`, best first, into `out` (at most `max`); returns how many.
// Candidates are up and not the loopback, and each gives one address: its first routable one,
// else its first 169.254.x.x one. Ranked by: a routable address; a default gateway; Wi-Fi or
// Ethernet rather than a tunnel or virtual link; earlier in the system's list.
int rank_lan_addresses(const AdapterRecord* adapters, int count, LanAddress* out, int max);
// The best candidate's address into `buffer` if it fits `size`; with none the buffer is left as it was.
void choose_lan_address(const AdapterRecord* adapters, int count, char* buffer, size_t size);
// The same for this machine's adapters.
void find_lan_address(char* buffer, size_t size);
