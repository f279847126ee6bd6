/*
 * Turns the system's adapter records into addresses a phone could try. Each record gets one
 * number, and the ranking walks the possible numbers downward, copying out matches until the
 * output is full. The single-address functions take that ranking's first entry.
 */
#include "server/lan_address.h"

#include <string.h>

namespace {
// Exceeds the other points together (2 + 1), so a routable address without a gateway on a virtual
// link (4) still beats link-local Wi-Fi with one (3).
const int ROUTABLE = 4;

// Higher is better; -1 for an adapter that is no candidate. Ties keep the system's order.
int score(const AdapterRecord* a) {
  if (!a->up || a->kind == ADAPTER_LOOPBACK) return -1;
  bool routable = a->usable_ipv4[0] != '\0' && strcmp(a->usable_ipv4, "127.0.0.1") != 0;
  if (!routable && a->link_local_ipv4[0] == '\0') return -1;
  bool physical = a->kind == ADAPTER_WIFI || a->kind == ADAPTER_ETHERNET;
  return (routable ? ROUTABLE : 0) + (a->has_gateway ? 2 : 0) + (physical ? 1 : 0);
}

void copy_text(char* out, size_t size, const char* text) {
  // `size` must be at least 1, or `size - 1` wraps around.
  const size_t len = strnlen(text, size - 1);
  memcpy(out, text, len);
  out[len] = '\0';
}
}  // namespace

int rank_lan_addresses(const AdapterRecord* adapters, int count, LanAddress* out, int max) {
  int scores[MAX_ADAPTERS];
  if (count > MAX_ADAPTERS) count = MAX_ADAPTERS;
  for (int i = 0; i < count; i++) scores[i] = score(&adapters[i]);
  int ranked = 0;
  // Highest score first, each score in the system's order: a stable ranking of at most 64 records.
  for (int wanted = ROUTABLE + 3; wanted >= 0 && ranked < max; wanted--) {
    for (int i = 0; i < count && ranked < max; i++) {
      if (scores[i] != wanted) continue;
      const AdapterRecord* a = &adapters[i];
      LanAddress* l = &out[ranked++];
      // A score of 4 or more occurs only with a routable address, so the score alone tells which
      // field to copy.
      copy_text(l->address, sizeof l->address, wanted >= ROUTABLE ? a->usable_ipv4 : a->link_local_ipv4);
      copy_text(l->adapter_name, sizeof l->adapter_name, a->name);
      copy_text(l->adapter_id, sizeof l->adapter_id, a->id);
    }
  }
  return ranked;
}

void choose_lan_address(const AdapterRecord* adapters, int count, char* buffer, size_t size) {
  LanAddress best;
  if (rank_lan_addresses(adapters, count, &best, 1) == 0) return;
  // An address that does not fit is dropped whole, since a shortened one would name another host.
  if (strlen(best.address) < size) memcpy(buffer, best.address, strlen(best.address) + 1);
}

void find_lan_address(char* buffer, size_t size) {
  AdapterRecord adapters[MAX_ADAPTERS];
  int count = list_adapters(adapters, MAX_ADAPTERS);
  choose_lan_address(adapters, count, buffer, size);
}
