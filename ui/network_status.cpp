/*
 * Keeps the advertised address, the URL text and the firewall verdict in step, and derives each
 * frame's status rows from them. The chosen index ties these together: a new ranking or a step to
 * the next address moves it, and a move to another adapter makes the verdict unknown until a
 * reading for that adapter comes in. Init has to run first, and begin has to precede the first
 * ranking, because it empties the address list.
 */
#include "ui/network_status.h"

#include <stdio.h>
#include <string.h>

#include "server/listener.h"

namespace {
const char SCHEME[] = "http://";

void advertise(NetworkStatus* status, int index, char* url_buffer, int port) {
  const int before = status->chosen;
  // Read before chosen moves, since the old adapter's id decides whether the verdict survives.
  const char* old_id = before >= 0 ? status->addresses[before].adapter_id : "";
  status->chosen = index;
  const char* address = index >= 0 ? status->addresses[index].address : "";
  snprintf(url_buffer, URL_BUFFER_SIZE, "%s%s:%d", SCHEME, address, port);
  // Another network may be another kind of network: its verdict is to be read first.
  if (index < 0 || strcmp(old_id, status->addresses[index].adapter_id) != 0) status->firewall = FIREWALL_UNKNOWN;
}

int find_address(const NetworkStatus* status, const char* address) {
  for (int i = 0; i < status->address_count; i++)
    if (strcmp(status->addresses[i].address, address) == 0) return i;
  return -1;
}

bool blocks(FirewallVerdict verdict) {
  return verdict == FIREWALL_BLOCKED || verdict == FIREWALL_UNTIL_PROMPT || verdict == FIREWALL_BLOCKS_ALL;
}
}  // namespace

void network_status_init(NetworkStatus* status) {
  memset(status, 0, sizeof *status);
  status->times = NETWORK_TIMES_DEFAULTS;
  // Zero is a valid index and a valid time, so "none yet" needs -1, set after the clearing.
  status->chosen = -1;
  status->serving_since_ms = -1;
  status->connected_until_ms = -1;
  status->firewall = FIREWALL_UNKNOWN;
  private_view_init(&status->private_view);
  serving_list_init(&status->list);
}

void network_status_begin(NetworkStatus* status, const char* url) {
  status->serving_since_ms = status->now_ms;
  status->address_count = 0;
  status->chosen = -1;
  if (strncmp(url, SCHEME, sizeof SCHEME - 1) != 0) return;
  const char* host = url + sizeof SCHEME - 1;
  const char* end = strchr(host, ':');
  const size_t len = end ? (size_t)(end - host) : strlen(host);
  // A host as long as the array is refused: the copy below adds no NUL and relies on the memset
  // for it. The adapter id stays empty.
  if (len == 0 || len >= sizeof status->addresses[0].address) return;
  LanAddress* only = &status->addresses[0];
  memset(only, 0, sizeof *only);
  memcpy(only->address, host, len);
  status->address_count = 1;
  status->chosen = 0;
}

void network_status_take_adapters(NetworkStatus* status, const AdapterRecord* adapters, int count, char* url_buffer,
                                  int port) {
  char advertised[ADDRESS_TEXT_SIZE] = "";
  char advertised_id[ADAPTER_ID_SIZE] = "";
  if (status->chosen >= 0) {
    // Copied out because the ranking overwrites the array that holds these strings.
    memcpy(advertised, status->addresses[status->chosen].address, sizeof advertised);
    memcpy(advertised_id, status->addresses[status->chosen].adapter_id, sizeof advertised_id);
  }
  status->address_count = rank_lan_addresses(adapters, count, status->addresses, MAX_LAN_ADDRESSES);
  const int kept = find_address(status, advertised);
  if (kept >= 0) {
    // The address may have another rank now, so the index follows it while the URL stays as it is.
    status->chosen = kept;
    if (strcmp(advertised_id, status->addresses[kept].adapter_id) != 0) status->firewall = FIREWALL_UNKNOWN;
    return;
  }
  status->chosen = -1;  // the old one is gone: compare against nothing
  advertise(status, status->address_count > 0 ? 0 : -1, url_buffer, port);
}

void network_status_next_address(NetworkStatus* status, char* url_buffer, int port) {
  if (status->address_count <= 1) return;
  // Wraps at the end: with three addresses, index 2 goes to (2 + 1) % 3 = 0.
  advertise(status, (status->chosen + 1) % status->address_count, url_buffer, port);
}

void network_status_take_firewall(NetworkStatus* status, const FirewallFacts* facts, const char* adapter_id) {
  if (status->chosen < 0 || strcmp(adapter_id, status->addresses[status->chosen].adapter_id) != 0) return;
  status->facts = *facts;
  status->firewall = firewall_verdict(facts);
  status->category = facts->category;
}

const char* network_status_adapter_id(const NetworkStatus* status) {
  return status->chosen >= 0 ? status->addresses[status->chosen].adapter_id : "";
}

StatusRows network_status_rows(NetworkStatus* status, const TransferSummary* t, int32_t requests_seen) {
  const int64_t now = status->now_ms;
  const bool phone = requests_seen > 0;
  // Set only once: a first request at 10000 with the default 4000 gives 14000, and later requests
  // do not extend it.
  if (phone && status->connected_until_ms < 0) status->connected_until_ms = now + status->times.connected_for_ms;
  const bool running = t->active > 0 || t->uploads_active > 0;
  const bool transferred = running || t->completed > 0 || t->uploads_completed > 0;
  StatusRows rows = {ROW_ADDRESS, HELP_NONE};
  // The order matters: a running transfer hides the connected phone at once, a finished one only
  // shows after the connected time is over.
  if (status->chosen < 0)
    rows.address = ROW_NO_NETWORK;
  else if (running)
    rows.address = ROW_TRANSFERS;
  else if (phone && now < status->connected_until_ms)
    rows.address = ROW_PHONE_CONNECTED;
  else if (transferred)
    rows.address = ROW_TRANSFERS;
  if (status->chosen < 0 || phone || transferred) return rows;
  // A blocking verdict shows without waiting and wins over the hint, which by default comes 45000
  // ms after serving began.
  if (blocks(status->firewall))
    rows.help = HELP_FIREWALL;
  else if (status->serving_since_ms >= 0 && now - status->serving_since_ms >= status->times.hint_after_ms)
    rows.help = HELP_HINT;
  return rows;
}
