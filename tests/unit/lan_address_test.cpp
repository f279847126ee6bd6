#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/lan_address.h"

namespace {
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
    char buffer[ADDRESS_TEXT_SIZE] = {0};
    choose_lan_address(c.adapters.data(), (int)c.adapters.size(), buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.expected) << c.what;
  }
}

TEST(LanAddress, LeavesTheBufferAloneWhenTheAddressDoesNotFit) {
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
  if (!s.empty()) {
    EXPECT_EQ(std::count(s.begin(), s.end(), '.'), 3) << s;
  }
}
