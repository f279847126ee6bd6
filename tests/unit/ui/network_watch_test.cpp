// The network watch's thread against this machine's adapters (natively under the sanitizers, and
// under wine, where the firewall's facts cannot be read and must come back unknown, not hang).
#include <gtest/gtest.h>
#include <string.h>

#include "platform/net.h"
#include "platform/thread.h"
#include "server/lan_address.h"
#include "server/listener.h"
#include "ui/network_watch.h"

namespace {
const NetworkWatchSettings QUICK = {10, 10, 0, 10000};
const int WAIT_STEPS = 1000;  // of 10 ms: long enough for wine's network list

class NetworkWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(net_startup(), 0); }  // the adapters' addresses need Winsock
  void TearDown() override { net_cleanup(); }
  // The next snapshot that satisfies `ready`, or false after WAIT_STEPS.
  template <typename Ready>
  bool next(NetworkWatch* watch, NetworkSnapshot* out, Ready ready) {
    for (int i = 0; i < WAIT_STEPS; i++) {
      if (network_watch_take(watch, out) && ready(*out)) return true;
      sleep_ms(10);
    }
    return false;
  }
  NetworkSnapshot snapshot;
};
}  // namespace

TEST_F(NetworkWatchTest, LooksAtOnceReadsTheFirewallOfTheAdapterItFollowsAndStops) {
  AdapterRecord adapters[MAX_ADAPTERS];
  const int count = list_adapters(adapters, MAX_ADAPTERS);
  NetworkWatch* watch = network_watch_start(&QUICK, nullptr);
  ASSERT_NE(watch, nullptr);
  ASSERT_TRUE(next(watch, &snapshot, [](const NetworkSnapshot&) { return true; }));
  EXPECT_EQ(snapshot.adapter_count, count);
  EXPECT_EQ(snapshot.firewall.known, 0) << "nothing followed yet";

  // Follow each adapter in turn: the reading names it, and it is a verdict or unknown, never a hang.
  for (int i = 0; i < count; i++) {
    if (adapters[i].id[0] == '\0') continue;
    network_watch_follow(watch, adapters[i].id);
    const char* id = adapters[i].id;
    ASSERT_TRUE(next(watch, &snapshot, [&](const NetworkSnapshot& s) {
      return strcmp(s.firewall_adapter_id, id) == 0;
    })) << id;
    if (snapshot.firewall.known) {
      EXPECT_NE(firewall_verdict(&snapshot.firewall), FIREWALL_UNKNOWN);
    }
  }
  network_watch_allow(watch);  // nothing known to act on: nothing runs
  network_watch_stop(watch);
}

TEST_F(NetworkWatchTest, EachFrameTakesTheNewestLookIntoTheStatusAndTheUrlFollows) {
  AdapterRecord adapters[MAX_ADAPTERS];
  LanAddress ranked[MAX_LAN_ADDRESSES];
  const int count = rank_lan_addresses(adapters, list_adapters(adapters, MAX_ADAPTERS), ranked, MAX_LAN_ADDRESSES);
  NetworkStatus status;
  network_status_init(&status);
  char url[URL_BUFFER_SIZE] = "http://203.0.113.9:9877";  // an address this machine does not have
  network_status_begin(&status, url);
  NetworkWatch* watch = network_watch_start(&QUICK, nullptr);
  ASSERT_NE(watch, nullptr);
  for (int i = 0; i < WAIT_STEPS && strcmp(url, "http://203.0.113.9:9877") == 0; i++) {
    network_watch_sync(watch, &snapshot, &status, url, 9877);
    sleep_ms(10);
  }
  EXPECT_EQ(status.address_count, count);
  EXPECT_EQ(std::string(url), "http://" + std::string(count > 0 ? ranked[0].address : "") + ":9877");
  status.allow_asked = 1;
  network_watch_sync(watch, &snapshot, &status, url, 9877);
  EXPECT_EQ(status.allow_asked, 0) << "passed on";
  network_watch_stop(watch);
}
