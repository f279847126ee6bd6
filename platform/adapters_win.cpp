/*
 * Turns the linked list from GetAdaptersAddresses into records, one per node, until the list or
 * the caller's array ends. Texts are copied or converted into the record, so nothing in it points
 * into the list when that is freed. Only IPv4 addresses are asked for.
 */
#include "platform/adapters.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <stdlib.h>
#include <string.h>

#include "platform/utf16.h"

namespace {
const ULONG FIRST_LIST_BYTES = 15000;
const int FETCH_TRIES = 4;

// The list with the size Windows asks for: with many virtual adapters 15,000 bytes are not enough.
IP_ADAPTER_ADDRESSES* fetch_adapter_list() {
  ULONG size = FIRST_LIST_BYTES;
  for (int attempt = 0; attempt < FETCH_TRIES; attempt++) {
    IP_ADAPTER_ADDRESSES* list = (IP_ADAPTER_ADDRESSES*)malloc(size);
    if (!list) return nullptr;
    ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_INCLUDE_GATEWAYS;
    ULONG result = GetAdaptersAddresses(AF_INET, flags, nullptr, list, &size);
    // The caller now owns the list and must free it.
    if (result == NO_ERROR) return list;
    free(list);
    // Only a buffer that was too small is worth another try. The failed call has put the needed
    // size in `size`, which the next malloc uses; adapters may appear between two calls, so one
    // retry might not do.
    if (result != ERROR_BUFFER_OVERFLOW) return nullptr;
  }
  return nullptr;
}

bool is_link_local(const sockaddr* addr) {
  return (ntohl(((const sockaddr_in*)addr)->sin_addr.s_addr) >> 16) == 0xA9FE;  // 169.254.0.0/16
}

void address_text(const SOCKET_ADDRESS* addr, char* out) {
  getnameinfo(addr->lpSockaddr, addr->iSockaddrLength, out, ADDRESS_TEXT_SIZE, nullptr, 0, NI_NUMERICHOST);
}

bool has_ipv4_gateway(const IP_ADAPTER_ADDRESSES* a) {
  for (const IP_ADAPTER_GATEWAY_ADDRESS* g = a->FirstGatewayAddress; g; g = g->Next) {
    const sockaddr* sa = g->Address.lpSockaddr;
    if (sa && sa->sa_family == AF_INET && ((const sockaddr_in*)sa)->sin_addr.s_addr != 0) return true;
  }
  return false;
}

// The friendly name as UTF-8 in `out` (ADAPTER_NAME_SIZE bytes), cut at a whole character.
void name_text(const wchar_t* friendly, char* out) {
  out[0] = '\0';
  if (!friendly) return;
  char* utf8 = wide_to_utf8(friendly);
  if (!utf8) return;
  const size_t kept = utf8_whole_prefix(utf8, strlen(utf8), ADAPTER_NAME_SIZE - 1);
  memcpy(out, utf8, kept);
  out[kept] = '\0';
  free(utf8);
}

AdapterKind kind_of(DWORD if_type) {
  switch (if_type) {
    case IF_TYPE_SOFTWARE_LOOPBACK: return ADAPTER_LOOPBACK;
    case IF_TYPE_ETHERNET_CSMACD: return ADAPTER_ETHERNET;
    case IF_TYPE_IEEE80211: return ADAPTER_WIFI;
    default: return ADAPTER_OTHER;
  }
}
}  // namespace

int list_adapters(AdapterRecord* records, int max) {
  IP_ADAPTER_ADDRESSES* list = fetch_adapter_list();
  if (!list) return 0;
  int count = 0;
  for (IP_ADAPTER_ADDRESSES* a = list; a && count < max; a = a->Next) {
    AdapterRecord* r = &records[count++];
    // Zeroing makes the text fields "", which the empty-slot test below relies on.
    memset(r, 0, sizeof *r);
    r->up = a->OperStatus == IfOperStatusUp;
    r->kind = kind_of(a->IfType);
    r->has_gateway = has_ipv4_gateway(a);
    name_text(a->FriendlyName, r->name);
    // An id that is too long stays empty, since a cut one would no longer identify the adapter.
    // "{GUID}" takes 38 characters and its NUL, within the 40.
    if (a->AdapterName && strlen(a->AdapterName) < sizeof r->id) strcpy(r->id, a->AdapterName);
    for (IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u; u = u->Next) {
      if (u->Address.lpSockaddr->sa_family != AF_INET) continue;
      char* slot = is_link_local(u->Address.lpSockaddr) ? r->link_local_ipv4 : r->usable_ipv4;
      // The first address of each sort wins; later ones find the slot filled.
      if (slot[0] == '\0') address_text(&u->Address, slot);
    }
  }
  free(list);
  return count;
}
