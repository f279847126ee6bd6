// How long the looks at the network take, which the window leaves to a thread of its own
// (ui/network_watch.h): the adapter list and, on Windows, the firewall's facts and the network
// list's category for each adapter. Prints the median and the slowest of each.
// Usage: network_bench [TIMES]
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/adapters.h"
#include "platform/net.h"
#include "ui/firewall.h"

namespace {
const int DEFAULT_TIMES = 20;

double millis(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <typename Look>
void measure(const char* name, int times, Look look) {
  std::vector<double> ms;
  int result = 0;
  for (int i = 0; i < times; i++) {
    const auto t0 = std::chrono::steady_clock::now();
    result = look();
    ms.push_back(millis(std::chrono::steady_clock::now() - t0));
  }
  std::sort(ms.begin(), ms.end());
  printf("%-34s median %8.2f ms   slowest %8.2f ms   (result %d)\n", name, ms[ms.size() / 2], ms.back(), result);
}
}  // namespace

int main(int argc, char** argv) {
  const int times = argc > 1 ? atoi(argv[1]) : DEFAULT_TIMES;
  if (times <= 0 || net_startup() != 0) return 2;
  firewall_thread_begin();
  AdapterRecord adapters[MAX_ADAPTERS];
  measure("adapter list", times, [&] { return list_adapters(adapters, MAX_ADAPTERS); });
  const int count = list_adapters(adapters, MAX_ADAPTERS);
  static FirewallFacts facts;
  for (int i = 0; i < count; i++) {
    if (!adapters[i].up || adapters[i].id[0] == '\0') continue;
    char name[96];
    snprintf(name, sizeof name, "firewall facts (%s)", adapters[i].name);
    measure(name, times, [&] { return read_firewall_facts(adapters[i].id, &facts); });
    snprintf(name, sizeof name, "network category (%s)", adapters[i].name);
    NetworkCategory category;
    measure(name, times, [&] { return read_network_category(adapters[i].id, &category); });
  }
  firewall_thread_end();
  net_cleanup();
  return 0;
}
