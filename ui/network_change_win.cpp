#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <new>

#include "ui/network_change.h"

struct NetworkChange {
  void (*on_change)(void*);
  void* context;
  HANDLE addresses;   // NotifyUnicastIpAddressChange's, or null
  HANDLE interfaces;  // NotifyIpInterfaceChange's, or null
};

namespace {
void CALLBACK address_changed(PVOID context, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE) {
  NetworkChange* change = (NetworkChange*)context;
  change->on_change(change->context);
}

void CALLBACK interface_changed(PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) {
  NetworkChange* change = (NetworkChange*)context;
  change->on_change(change->context);
}
}  // namespace

NetworkChange* network_change_start(void (*on_change)(void*), void* context) {
  NetworkChange* change = new (std::nothrow) NetworkChange{on_change, context, nullptr, nullptr};
  if (!change) return nullptr;
  // An address that comes or goes covers a new lease and another Wi-Fi; an interface that goes up
  // or down covers a cable or an adapter switched off.
  if (NotifyUnicastIpAddressChange(AF_INET, address_changed, change, FALSE, &change->addresses) != NO_ERROR)
    change->addresses = nullptr;
  if (NotifyIpInterfaceChange(AF_INET, interface_changed, change, FALSE, &change->interfaces) != NO_ERROR)
    change->interfaces = nullptr;
  if (change->addresses || change->interfaces) return change;
  delete change;
  return nullptr;
}

void network_change_stop(NetworkChange* change) {
  if (!change) return;
  // CancelMibChangeNotify2 returns once no callback of the handle runs.
  if (change->addresses) CancelMibChangeNotify2(change->addresses);
  if (change->interfaces) CancelMibChangeNotify2(change->interfaces);
  delete change;
}
