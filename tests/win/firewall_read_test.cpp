// The firewall's facts read through COM on this system. Under wine the policy's properties are
// not implemented: the facts must come back unknown, quickly and without a crash. Its network
// list works, and names the category of each connected adapter.
#include <gtest/gtest.h>

#include <string>

#include "platform/adapters.h"
#include "platform/net.h"
#include "ui/firewall.h"

namespace {
class FirewallReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(net_startup(), 0);
    firewall_thread_begin();
    count = list_adapters(adapters, MAX_ADAPTERS);
  }
  void TearDown() override {
    firewall_thread_end();
    net_cleanup();
  }
  AdapterRecord adapters[MAX_ADAPTERS];
  int count = 0;
};
}  // namespace

TEST_F(FirewallReadTest, EachAdapterGivesAVerdictOrUnknown) {
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; i++) {
    FirewallFacts facts;
    const int read = read_firewall_facts(adapters[i].id, &facts);
    EXPECT_EQ(read == 0, facts.known == 1) << adapters[i].name;
    if (read != 0) {
      EXPECT_EQ(firewall_verdict(&facts), FIREWALL_UNKNOWN) << adapters[i].name;
      continue;
    }
    // Read: the program is this test's own executable, and every rule kept names it.
    EXPECT_NE(std::string(facts.program).find("firewall_read_tests.exe"), std::string::npos) << facts.program;
    for (int r = 0; r < facts.rule_count; r++) EXPECT_TRUE(same_program_path(facts.rules[r].program, facts.program));
  }
}

TEST_F(FirewallReadTest, TheNetworkListNamesTheCategoryOfAConnectedAdapterAndOfNoOtherId) {
  int connected = 0;
  for (int i = 0; i < count; i++) {
    NetworkCategory category = (NetworkCategory)-1;
    if (adapters[i].up && read_network_category(adapters[i].id, &category) == 0) {
      connected++;
      EXPECT_TRUE(category == NETWORK_PUBLIC || category == NETWORK_PRIVATE || category == NETWORK_DOMAIN);
    }
  }
  EXPECT_GT(connected, 0) << "no adapter is on a network";
  NetworkCategory category;
  for (const char* id : {"{00000000-0000-0000-0000-000000000000}", "", "eth0", "{not a guid}"})
    EXPECT_EQ(read_network_category(id, &category), -1) << id;
}
