// The machine's network adapters as plain records, in the system's order.
#pragma once

enum AdapterKind { ADAPTER_OTHER = 0, ADAPTER_ETHERNET = 1, ADAPTER_WIFI = 2, ADAPTER_LOOPBACK = 3 };

const int MAX_ADAPTERS = 64;
const int ADDRESS_TEXT_SIZE = 16;  // dotted IPv4 and its NUL
const int ADAPTER_NAME_SIZE = 64;  // the name a person knows the adapter by, UTF-8, cut at a whole character
const int ADAPTER_ID_SIZE = 40;    // the system's own name for it: "{GUID}" on Windows, the interface name elsewhere

struct AdapterRecord {
  int up;  // operational status is up
  AdapterKind kind;
  int has_gateway;                          // an IPv4 default gateway goes through it
  char usable_ipv4[ADDRESS_TEXT_SIZE];      // first unicast IPv4 that is not link-local; "" if none
  char link_local_ipv4[ADDRESS_TEXT_SIZE];  // first 169.254.x.x address; "" if none
  char name[ADAPTER_NAME_SIZE];             // "Wi-Fi", "Ethernet 2"; "" if it has none
  char id[ADAPTER_ID_SIZE];                 // stays the same while the adapter exists; "" if too long
};

// Fills at most `max` records in the system's order. Returns how many, 0 when none or on failure.
int list_adapters(AdapterRecord* records, int max);
