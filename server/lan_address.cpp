#include "server/lan_address.h"

#include <string.h>

namespace {
// Higher is better; -1 for an adapter that is no candidate. Ties keep the system's order.
int score(const AdapterRecord* a) {
  if (!a->up || a->kind == ADAPTER_LOOPBACK) return -1;
  bool routable = a->usable_ipv4[0] != '\0' && strcmp(a->usable_ipv4, "127.0.0.1") != 0;
  if (!routable && a->link_local_ipv4[0] == '\0') return -1;
  bool physical = a->kind == ADAPTER_WIFI || a->kind == ADAPTER_ETHERNET;
  return (routable ? 4 : 0) + (a->has_gateway ? 2 : 0) + (physical ? 1 : 0);
}
}  // namespace

void choose_lan_address(const AdapterRecord* adapters, int count, char* buffer, size_t size) {
  int best = -1, best_score = -1;
  for (int i = 0; i < count; i++) {
    int s = score(&adapters[i]);
    if (s > best_score) {
      best = i;
      best_score = s;
    }
  }
  if (best < 0) return;
  const AdapterRecord* a = &adapters[best];
  const char* address = best_score >= 4 ? a->usable_ipv4 : a->link_local_ipv4;
  if (strlen(address) < size) memcpy(buffer, address, strlen(address) + 1);
}

void find_lan_address(char* buffer, size_t size) {
  AdapterRecord adapters[MAX_ADAPTERS];
  int count = list_adapters(adapters, MAX_ADAPTERS);
  choose_lan_address(adapters, count, buffer, size);
}
