/*
 * Builds the adapter records from getifaddrs, with /sys/class/net and /proc/net/route supplying
 * the kind and the default route. getifaddrs gives an entry per address, so entries are grouped by
 * interface name: the first creates the record, and later ones can only add an address to it.
 */
#include "platform/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {
const int IFNAME_SIZE = 64;

// Interfaces that carry an IPv4 default route, from the kernel's routing table.
bool has_default_route(const char* ifname) {
  FILE* routes = fopen("/proc/net/route", "r");
  if (!routes) return false;
  char line[512];
  bool found = false;
  while (!found && fgets(line, sizeof line, routes)) {
    char name[IFNAME_SIZE];
    unsigned dest = 1, mask = 1;
    // A default route has destination and mask both zero. The heading line gives only two values:
    // the "De" of "Destination" reads as hex, then the scan stops at the "s".
    if (sscanf(line, "%63s %x %*x %*x %*d %*d %*d %x", name, &dest, &mask) == 3)
      found = dest == 0 && mask == 0 && strcmp(name, ifname) == 0;
  }
  fclose(routes);
  return found;
}

bool sys_net_exists(const char* ifname, const char* leaf) {
  char path[256];
  snprintf(path, sizeof path, "/sys/class/net/%s/%s", ifname, leaf);
  return access(path, F_OK) == 0;
}

int sys_net_type(const char* ifname) {
  char path[256];
  snprintf(path, sizeof path, "/sys/class/net/%s/type", ifname);
  FILE* f = fopen(path, "r");
  int type = -1;
  if (f) {
    if (fscanf(f, "%d", &type) != 1) type = -1;
    fclose(f);
  }
  return type;
}

AdapterKind kind_of(const ifaddrs* ifa) {
  if (ifa->ifa_flags & IFF_LOOPBACK) return ADAPTER_LOOPBACK;
  // Asked before the type, because Wi-Fi interfaces commonly report type 1 as well and would pass
  // for Ethernet.
  if (sys_net_exists(ifa->ifa_name, "wireless") || sys_net_exists(ifa->ifa_name, "phy80211")) return ADAPTER_WIFI;
  return sys_net_type(ifa->ifa_name) == 1 ? ADAPTER_ETHERNET : ADAPTER_OTHER;  // ARPHRD_ETHER
}
}  // namespace

int list_adapters(AdapterRecord* records, int max) {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return 0;
  // names[i] belongs to records[i]: the two must grow together, since the search by name gives the
  // index for both.
  char names[MAX_ADAPTERS][IFNAME_SIZE];
  int count = 0;
  for (ifaddrs* ifa = all; ifa; ifa = ifa->ifa_next) {
    int i = 0;
    while (i < count && strcmp(names[i], ifa->ifa_name) != 0) i++;
    if (i == count) {
      // When full, a new name is passed over but the walk goes on: later entries may still hold
      // addresses of interfaces already recorded.
      if (count == max || count == MAX_ADAPTERS) continue;
      snprintf(names[i], IFNAME_SIZE, "%s", ifa->ifa_name);
      AdapterRecord* r = &records[count++];
      memset(r, 0, sizeof *r);
      r->up = (ifa->ifa_flags & IFF_UP) && (ifa->ifa_flags & IFF_RUNNING);
      r->kind = kind_of(ifa);
      r->has_gateway = has_default_route(ifa->ifa_name);
      // A Linux interface name is at most 15 bytes: it fits both fields whole.
      snprintf(r->name, sizeof r->name, "%s", ifa->ifa_name);
      snprintf(r->id, sizeof r->id, "%s", ifa->ifa_name);
    }
    // An interface without an IPv4 address has its record by now and keeps it, with both address
    // fields empty.
    if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET) continue;
    const sockaddr_in* in = (const sockaddr_in*)ifa->ifa_addr;
    bool link_local = (ntohl(in->sin_addr.s_addr) >> 16) == 0xA9FE;  // 169.254.0.0/16
    char* slot = link_local ? records[i].link_local_ipv4 : records[i].usable_ipv4;
    if (slot[0] == '\0') inet_ntop(AF_INET, &in->sin_addr, slot, ADDRESS_TEXT_SIZE);
  }
  freeifaddrs(all);
  return count;
}
