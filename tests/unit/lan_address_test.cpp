/*
 * Checks how the address to advertise on the local network is picked from the machine's adapters.
 * Hand-made adapter records go through choose_lan_address and rank_lan_addresses, and the text
 * that comes out is compared with the expected address, so these tests don't depend on real
 * hardware. The last test asks the running machine through find_lan_address and checks only the
 * shape of the answer.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/lan_address.h"

namespace {
// Starts from an all-zero record so that the name, the id and an address not given read as empty
// strings. The addresses are copied without a length check, so the literals passed must fit the
// record's fields.
AdapterRecord adapter(int up, AdapterKind kind, int gateway, const char* usable, const char* link_local = "") {
  AdapterRecord r;
  memset(&r, 0, sizeof r);
  r.up = up;
  r.kind = kind;
  r.has_gateway = gateway;
  strcpy(r.usable_ipv4, usable);
  strcpy(r.link_local_ipv4, link_local);
  return r;
}
}  // namespace

// The cases pin which rule wins: a gateway beats an earlier place in the list, a usable address
// beats a link-local one, and with gateways on both, Ethernet beats the VPN listed before it.
// Adapters that are down or loopback give nothing.
TEST(LanAddress, RanksReachableAdaptersFirst) {
  struct Case {
    const char* what;
    std::vector<AdapterRecord> adapters;
    const char* expected;
  } cases[] = {
      {"WSL switch first, Wi-Fi with gateway second",
       {adapter(1, ADAPTER_ETHERNET, 0, "172.20.0.1"), adapter(1, ADAPTER_WIFI, 1, "192.168.1.23")},
       "192.168.1.23"},
      {"link-local Ethernet and a Wi-Fi",
       {adapter(1, ADAPTER_ETHERNET, 0, "", "169.254.3.4"), adapter(1, ADAPTER_WIFI, 0, "192.168.1.23")},
       "192.168.1.23"},
      {"only a hotspot without gateway", {adapter(1, ADAPTER_WIFI, 0, "192.168.137.1")}, "192.168.137.1"},
      {"PPP VPN with gateway, Ethernet with gateway",
       {adapter(1, ADAPTER_OTHER, 1, "10.8.0.2"), adapter(1, ADAPTER_ETHERNET, 1, "192.168.0.10")},
       "192.168.0.10"},
      {"Ethernet and Wi-Fi both with gateways",
       {adapter(1, ADAPTER_ETHERNET, 1, "192.168.0.10"), adapter(1, ADAPTER_WIFI, 1, "192.168.1.23")},
       "192.168.0.10"},
      {"nothing up", {adapter(0, ADAPTER_WIFI, 1, "192.168.1.23")}, ""},
      {"only loopback", {adapter(1, ADAPTER_LOOPBACK, 0, "127.0.0.1")}, ""},
      {"only link-local", {adapter(1, ADAPTER_ETHERNET, 0, "", "169.254.9.9")}, "169.254.9.9"},
      {"first IPv4 link-local, second not", {adapter(1, ADAPTER_ETHERNET, 0, "10.0.0.5", "169.254.9.9")}, "10.0.0.5"},
      {"down adapter with gateway passed over",
       {adapter(0, ADAPTER_ETHERNET, 1, "192.168.0.10"), adapter(1, ADAPTER_OTHER, 0, "10.1.1.1")},
       "10.1.1.1"},
      {"no adapters", {}, ""},
  };
  for (const Case& c : cases) {
    // Zeroed anew for each case, so a call that writes nothing reads as "" and no earlier result
    // can carry over.
    char buffer[ADDRESS_TEXT_SIZE] = {0};
    choose_lan_address(c.adapters.data(), (int)c.adapters.size(), buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.expected) << c.what;
  }
}

// Seven adapters go in and five come out: the loopback and the one that is down are dropped. A
// gateway counts more than the kind, so the VPN precedes the Ethernet switch without one, and the
// link-local address comes last.
TEST(LanAddress, RankingListsEveryCandidateBestFirstWithItsAdapter) {
  auto named = [](AdapterRecord r, const char* name, const char* id) {
    snprintf(r.name, sizeof r.name, "%s", name);
    snprintf(r.id, sizeof r.id, "%s", id);
    return r;
  };
  const std::vector<AdapterRecord> adapters = {
      named(adapter(1, ADAPTER_ETHERNET, 0, "", "169.254.3.4"), "Ethernet", "{1}"),
      named(adapter(1, ADAPTER_OTHER, 0, "172.20.0.1"), "vEthernet (WSL)", "{2}"),
      named(adapter(1, ADAPTER_LOOPBACK, 0, "127.0.0.1"), "Loopback", "{3}"),
      named(adapter(0, ADAPTER_WIFI, 1, "10.0.0.9"), "Wi-Fi 2", "{4}"),
      named(adapter(1, ADAPTER_WIFI, 1, "192.168.1.23"), "Wi-Fi", "{5}"),
      named(adapter(1, ADAPTER_OTHER, 1, "10.8.0.2"), "VPN", "{6}"),
      named(adapter(1, ADAPTER_ETHERNET, 0, "172.21.0.1"), "vEthernet (Default Switch)", "{7}"),
  };
  LanAddress ranked[MAX_LAN_ADDRESSES];
  const int count = rank_lan_addresses(adapters.data(), (int)adapters.size(), ranked, MAX_LAN_ADDRESSES);
  std::vector<std::string> got;
  for (int i = 0; i < count; i++)
    got.push_back(std::string(ranked[i].adapter_name) + " " + ranked[i].address + " " + ranked[i].adapter_id);
  EXPECT_EQ(got, (std::vector<std::string>{"Wi-Fi 192.168.1.23 {5}", "VPN 10.8.0.2 {6}",
                                           "vEthernet (Default Switch) 172.21.0.1 {7}",
                                           "vEthernet (WSL) 172.20.0.1 {2}", "Ethernet 169.254.3.4 {1}"}));
  // The first of the ranking is the address choose_lan_address advertises; a short list keeps the best.
  char chosen[ADDRESS_TEXT_SIZE] = {0};
  choose_lan_address(adapters.data(), (int)adapters.size(), chosen, sizeof chosen);
  EXPECT_STREQ(chosen, ranked[0].address);
  LanAddress two[2];
  // The result counts the entries written, not the five candidates. The assertion ends the test
  // before two[1] is read if fewer were filled.
  ASSERT_EQ(rank_lan_addresses(adapters.data(), (int)adapters.size(), two, 2), 2);
  EXPECT_STREQ(two[1].address, "10.8.0.2");
}

TEST(LanAddress, LeavesTheBufferAloneWhenTheAddressDoesNotFit) {
  // Fifteen characters and a terminator need 16 bytes; the buffer has 8.
  AdapterRecord a = adapter(1, ADAPTER_WIFI, 1, "192.168.100.200");
  char small[8] = "keep";
  choose_lan_address(&a, 1, small, sizeof small);
  EXPECT_STREQ(small, "keep");
}

TEST(LanAddress, ThisMachineGivesADottedAddressOrNothing) {
  char buffer[ADDRESS_TEXT_SIZE] = {0};
  find_lan_address(buffer, sizeof buffer);
  std::string s = buffer;
  EXPECT_LT(s.size(), (size_t)ADDRESS_TEXT_SIZE);
  // A machine without a network may run this too, so an empty result passes.
  if (!s.empty()) {
    EXPECT_EQ(std::count(s.begin(), s.end(), '.'), 3) << s;
  }
}
