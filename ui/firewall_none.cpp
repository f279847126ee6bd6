// Elsewhere than on Windows there is no firewall FerryLink knows how to read: the verdict stays unknown.
#include "ui/firewall.h"

void firewall_thread_begin() {}
void firewall_thread_end() {}
int read_firewall_facts(const char*, FirewallFacts* facts) {
  facts->known = 0;
  return -1;
}
int read_network_category(const char*, NetworkCategory*) { return -1; }
int run_firewall_allow(const FirewallFacts*, void*, int) { return -1; }
