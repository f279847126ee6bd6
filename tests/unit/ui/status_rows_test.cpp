// The rows under the QR code before anything is sent: the address to type and the network it is
// on, the network changing under it, the first phone, the firewall's line and the hint. The
// window's clock and the watch's findings are given by hand, as the frame loop gives them.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/ui/screen_fixture.h"
#include "ui/status_rows.h"

namespace {
using Strings = std::vector<std::string>;

const nk_color BUTTON_NORMAL = nk_rgb(50, 50, 50);
const Box END_SESSION_BOX = {4, 360, 312, 45};
const float ADDRESS_ROW_TOP = 272, HELP_ROW_TOP = 316, ROW_HEIGHT = 40;
const int PORT = 9877;

AdapterRecord adapter(const char* name, const char* id, const char* address, int gateway,
                      AdapterKind kind = ADAPTER_ETHERNET) {
  AdapterRecord r;
  memset(&r, 0, sizeof r);
  r.up = 1;
  r.kind = kind;
  r.has_gateway = gateway;
  snprintf(r.usable_ipv4, sizeof r.usable_ipv4, "%s", address);
  snprintf(r.name, sizeof r.name, "%s", name);
  snprintf(r.id, sizeof r.id, "%s", id);
  return r;
}
const AdapterRecord WIFI = adapter("Wi-Fi", "{A}", "192.168.1.23", 1, ADAPTER_WIFI);
const AdapterRecord SWITCH = adapter("vEthernet (WSL)", "{B}", "172.20.0.1", 0);

class StatusRowsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    session.serving = 1;
    session.port = PORT;
  }
  void TearDown() override {
    session.serving = 0;  // no server was started to stop
    ScreenTest::TearDown();
  }
  void look(const std::vector<AdapterRecord>& adapters) {
    network_status_take_adapters(&network, adapters.data(), (int)adapters.size(), url, PORT);
  }
  void firewall(FirewallVerdict verdict, const char* adapter_id = "{A}", NetworkCategory category = NETWORK_PUBLIC) {
    FirewallFacts f;
    memset(&f, 0, sizeof f);
    f.known = verdict != FIREWALL_UNKNOWN;
    f.category = category;
    f.enabled = verdict != FIREWALL_OFF;
    f.block_all_inbound = verdict == FIREWALL_BLOCKS_ALL;
    f.default_inbound_allow = verdict == FIREWALL_ALLOWED;
    snprintf(f.program, sizeof f.program, "C:\\FerryLink.exe");
    if (verdict == FIREWALL_BLOCKED) {  // Windows' answer to a Cancel: a block rule
      f.rule_count = 1;
      FirewallRule* r = &f.rules[0];
      snprintf(r->name, sizeof r->name, "FerryLink");
      snprintf(r->program, sizeof r->program, "%s", f.program);
      r->inbound = r->enabled = 1;
      r->profiles = firewall_profile(category);
      r->protocol = FIREWALL_TCP;
    }
    ASSERT_EQ(firewall_verdict(&f), verdict);
    network_status_take_firewall(&network, &f, adapter_id);
  }
  // The texts drawn in one of the two rows under the QR code.
  Strings row(float top) {
    Strings out;
    for (const DrawnText& t : texts())
      if (t.rect.y >= top && t.rect.y + t.rect.h <= top + ROW_HEIGHT) out.push_back(t.text);
    return out;
  }
  nk_color color_of(const std::string& drawn) {
    for (const nk_command* c : of_type(NK_COMMAND_TEXT)) {
      auto* t = (const nk_command_text*)c;
      if (std::string(t->string, (size_t)t->length) == drawn) return t->foreground;
    }
    return nk_rgba(0, 0, 0, 0);
  }
};

// A line as the rows show it: its wrapped lines.
Strings lines(const std::string& text) {
  Strings out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  out.push_back(text.substr(start));
  return out;
}

bool same_color(nk_color a, nk_color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
}  // namespace

TEST_F(StatusRowsTest, SeveralAddressesNameTheirAdapterAndAClickMovesTheQrCodeToTheNext) {
  frame();
  EXPECT_EQ(row(ADDRESS_ROW_TOP), Strings{"http://10.1.2.3:9877"}) << "the address serving began with";
  look({SWITCH, WIFI});  // the system lists the virtual switch first; the ranking puts Wi-Fi first
  EXPECT_STREQ(url, "http://192.168.1.23:9877");
  frame();
  EXPECT_EQ(row(ADDRESS_ROW_TOP), Strings{"Wi-Fi · 192.168.1.23"});
  EXPECT_EQ(filled(BUTTON_NORMAL), (std::vector<Box>{FILES_BUTTON_BOX, END_SESSION_BOX}))
      << "a line, not a button's grey";

  ASSERT_TRUE(click("Wi-Fi · 192.168.1.23"));
  EXPECT_STREQ(url, "http://172.20.0.1:9877");
  EXPECT_EQ(row(ADDRESS_ROW_TOP), Strings{"vEthernet (WSL) · 172.20.0.1"});
  ASSERT_TRUE(click("vEthernet (WSL) · 172.20.0.1"));
  EXPECT_STREQ(url, "http://192.168.1.23:9877") << "after the last, the first again";

  // With one address there is nothing to choose: the address to type, and a click changes nothing.
  look({WIFI});
  frame();
  EXPECT_EQ(row(ADDRESS_ROW_TOP), Strings{"http://192.168.1.23:9877"});
  ASSERT_TRUE(click("http://192.168.1.23:9877"));
  EXPECT_STREQ(url, "http://192.168.1.23:9877");
}

TEST_F(StatusRowsTest, WithSeveralAddressesTabReachesTheLineAndEnterMovesToTheNext) {
  auto key = [](enum nk_keys k) {
    return [=](nk_context* c) {
      nk_input_key(c, k, 1);
      nk_input_key(c, k, 0);
    };
  };
  frame();
  look({WIFI, SWITCH});
  frame(key(NK_KEY_TAB));
  ASSERT_EQ(focused(), files_button()) << "the list's button beside the title comes first";
  frame(key(NK_KEY_TAB));
  ASSERT_EQ(focused(), "Wi-Fi · 192.168.1.23") << "the line comes before END SESSION";
  frame(key(NK_KEY_ENTER));
  EXPECT_STREQ(url, "http://172.20.0.1:9877");
  frame();
  EXPECT_EQ(focused(), "vEthernet (WSL) · 172.20.0.1") << "the focus stays on the line";
  frame(key(NK_KEY_TAB));
  EXPECT_EQ(focused(), "END SESSION");
  // With one address the line is only text: the focus goes past it.
  look({WIFI});
  frame(key(NK_KEY_TAB));
  frame(key(NK_KEY_TAB));
  EXPECT_NE(focused(), "http://192.168.1.23:9877");
}

TEST_F(StatusRowsTest, TheAdvertisedAddressFollowsTheNetworkAndSaysWhenThereIsNone) {
  frame();
  const AdapterRecord new_lease = adapter("Wi-Fi", "{A}", "192.168.1.40", 1, ADAPTER_WIFI);
  struct Step {
    const char* what;
    std::vector<AdapterRecord> adapters;
    bool click_address;  // after the look
    const char* url;
    const char* line;
  } steps[] = {
      {"two networks: the best", {SWITCH, WIFI}, false, "http://192.168.1.23:9877", "Wi-Fi · 192.168.1.23"},
      {"the person picks the other", {SWITCH, WIFI}, true, "http://172.20.0.1:9877", "vEthernet (WSL) · 172.20.0.1"},
      {"a look finding both keeps the choice",
       {WIFI, SWITCH},
       false,
       "http://172.20.0.1:9877",
       "vEthernet (WSL) · 172.20.0.1"},
      {"the chosen one goes: the best left", {WIFI}, false, "http://192.168.1.23:9877", "http://192.168.1.23:9877"},
      {"a new lease", {new_lease}, false, "http://192.168.1.40:9877", "http://192.168.1.40:9877"},
      {"no network", {}, false, "http://:9877", "No network: connect this PC to the phone's\nWi-Fi"},
      {"back", {SWITCH, new_lease}, false, "http://192.168.1.40:9877", "Wi-Fi · 192.168.1.40"},
  };
  for (const Step& s : steps) {
    look(s.adapters);
    frame();
    if (s.click_address) {
      ASSERT_TRUE(click(row(ADDRESS_ROW_TOP).at(0))) << s.what;
    }
    EXPECT_STREQ(url, s.url) << s.what;
    EXPECT_EQ(row(ADDRESS_ROW_TOP), lines(s.line)) << s.what;
    EXPECT_EQ(filled(nk_rgb(255, 255, 255)).size(), 1u) << s.what << ": the QR code stays";
    EXPECT_EQ(filled(BUTTON_NORMAL), (std::vector<Box>{FILES_BUTTON_BOX, END_SESSION_BOX})) << s.what;
  }
  text = &TEXT_ES;
  look({});
  frame();
  EXPECT_EQ(row(ADDRESS_ROW_TOP), (Strings{"Sin red: conecta este PC a la Wi-Fi del", "teléfono"}));
}

TEST_F(StatusRowsTest, TheFirstRequestShowsThePhoneForAFewSecondsThenTheAddressAgain) {
  network.times.connected_for_ms = 4000;
  network.now_ms = 1000;
  frame();
  network.now_ms = 2000;
  shared_name_store(&session.transfers.last_peer, "192.168.1.40");
  session.transfers.requests_seen.store(1);
  frame();
  EXPECT_EQ(row(ADDRESS_ROW_TOP), Strings{"Phone connected: 192.168.1.40"});
  text = &TEXT_ES;
  network.now_ms = 5999;
  frame();
  EXPECT_EQ(row(ADDRESS_ROW_TOP), Strings{"Teléfono conectado: 192.168.1.40"});
  // A download that starts meanwhile is told at once.
  add_files({"C:\\fotos\\playa.jpg"});
  session.transfers.files[0].active.store(1);
  session.transfers.files[0].active_total.store(100);
  frame();
  EXPECT_EQ(row(ADDRESS_ROW_TOP), Strings{"Enviando playa.jpg · 0 % · 0 kB/s"});
  session.transfers.files[0].active.store(0);
  // The few seconds past, nothing sent yet: the address again, whatever more requests came.
  network.now_ms = 6000;
  session.transfers.requests_seen.store(5);
  frame();
  EXPECT_EQ(row(ADDRESS_ROW_TOP), Strings{"http://10.1.2.3:9877"});
}

TEST_F(StatusRowsTest, WhenNobodyComesTheHintShowsAfterItsWaitWithTheAddressToType) {
  network.times.hint_after_ms = 100;  // 45 s in the program
  network.now_ms = 5000;
  frame();
  network.now_ms = 5099;
  frame();
  EXPECT_EQ(row(HELP_ROW_TOP), Strings{});
  network.now_ms = 5100;
  frame();
  // 44 bytes a line at 7 px a byte: wrapped at a space, the address whole on the second line.
  EXPECT_EQ(row(HELP_ROW_TOP),
            (Strings{"Same Wi-Fi as the phone, and not a guest", "network? Type http://10.1.2.3:9877"}));
  EXPECT_EQ(row(ADDRESS_ROW_TOP), Strings{"http://10.1.2.3:9877"});
  for (const DrawnText& t : texts())
    if (t.rect.y >= HELP_ROW_TOP) {
      EXPECT_LE(t.rect.x + t.rect.w, WINDOW_WIDTH - 4) << t.text;
    }
  EXPECT_EQ(filled(BUTTON_NORMAL), (std::vector<Box>{FILES_BUTTON_BOX, END_SESSION_BOX}));
  text = &TEXT_ES;
  frame();
  EXPECT_EQ(row(HELP_ROW_TOP),
            (Strings{"¿Misma Wi-Fi que el teléfono y no la de", "invitados? Escribe http://10.1.2.3:9877"}));

  // Once a phone has asked, or something was sent, no hint.
  session.transfers.requests_seen.store(1);
  network.now_ms = 60000;
  frame();
  EXPECT_EQ(row(HELP_ROW_TOP), Strings{});
  session.transfers.requests_seen.store(0);
  session.transfers.uploads_completed.store(1);
  frame();
  EXPECT_EQ(row(HELP_ROW_TOP), Strings{});
}

TEST_F(StatusRowsTest, AFirewallThatBlocksIsSaidInTheAccentColourWithAllow) {
  frame();
  look({WIFI});
  struct Case {
    FirewallVerdict verdict;
    NetworkCategory category;
    const UiText* language;
    Strings line;
    bool allow;
  } cases[] = {
      // Beside ALLOW, 34 bytes a line at 7 px a byte.
      {FIREWALL_BLOCKED,
       NETWORK_PUBLIC,
       &TEXT_EN,
       {"Windows Firewall blocks FerryLink", "on this Public network"},
       true},
      {FIREWALL_UNTIL_PROMPT,
       NETWORK_PRIVATE,
       &TEXT_EN,
       {"Windows Firewall blocks FerryLink", "on this Private network"},
       true},
      {FIREWALL_BLOCKED,
       NETWORK_PUBLIC,
       &TEXT_ES,
       {"El Firewall de Windows bloquea", "FerryLink en esta red pública"},
       true},
      {FIREWALL_BLOCKS_ALL,
       NETWORK_DOMAIN,
       &TEXT_EN,
       {"Windows Firewall blocks all incoming", "connections on this Domain network"},
       false},
      {FIREWALL_ALLOWED, NETWORK_PUBLIC, &TEXT_EN, {}, false},
      {FIREWALL_OFF, NETWORK_PUBLIC, &TEXT_EN, {}, false},
      {FIREWALL_UNKNOWN, NETWORK_PUBLIC, &TEXT_EN, {}, false},  // as under wine: nothing is said
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.verdict) + " " + c.language->allow);
    text = c.language;
    firewall(c.verdict, "{A}", c.category);
    frame();
    Strings expected = c.line;
    if (c.allow) expected.push_back(c.language->allow);
    EXPECT_EQ(row(HELP_ROW_TOP), expected);
    EXPECT_EQ(row(ADDRESS_ROW_TOP), Strings{"http://192.168.1.23:9877"});
    for (const std::string& l : c.line) EXPECT_TRUE(same_color(color_of(l), WINDOW_ACCENT)) << l;
    const std::vector<Box> buttons = filled(BUTTON_NORMAL);
    ASSERT_EQ(buttons.size(), c.allow ? 3u : 2u);
    EXPECT_EQ(buttons.back(), END_SESSION_BOX);
    if (!c.allow) continue;
    EXPECT_EQ(buttons[0], FILES_BUTTON_BOX);
    const Box allow = buttons[1];
    EXPECT_GE(allow.y, HELP_ROW_TOP);
    EXPECT_EQ(allow.x + allow.w, WINDOW_WIDTH - 4);
    for (const std::string& l : c.line)
      for (const DrawnText& t : texts())
        if (t.text == l) {
          EXPECT_LE(t.rect.x + t.rect.w, allow.x) << l;
        }
    EXPECT_EQ(network.allow_asked, 0);
    ASSERT_TRUE(click(c.language->allow));
    EXPECT_EQ(network.allow_asked, 1) << "for the frame loop to pass on";
    network.allow_asked = 0;
    frame([](nk_context* c) { nk_input_motion(c, 0, 0); });  // off the button, which would show its hover
  }
}

TEST_F(StatusRowsTest, TheFirewallLineBelongsToTheAdvertisedNetworkAndGoesOnceAPhoneCame) {
  frame();
  look({WIFI, SWITCH});
  firewall(FIREWALL_BLOCKED, "{B}");  // read for the other adapter: stale
  frame();
  EXPECT_EQ(row(HELP_ROW_TOP), Strings{});
  firewall(FIREWALL_BLOCKED, "{A}");
  frame();
  EXPECT_EQ(row(HELP_ROW_TOP).size(), 3u);
  // Another network is another verdict, unknown until it is read.
  ASSERT_TRUE(click("Wi-Fi · 192.168.1.23"));
  frame();
  EXPECT_EQ(row(HELP_ROW_TOP), Strings{});
  EXPECT_STREQ(network_status_adapter_id(&network), "{B}");
  firewall(FIREWALL_BLOCKED, "{B}");
  frame();
  EXPECT_EQ(row(HELP_ROW_TOP).size(), 3u);
  session.transfers.requests_seen.store(1);  // the phone got through after all
  frame();
  EXPECT_EQ(row(HELP_ROW_TOP), Strings{});
}

TEST(WrapText, WrapsAtSpacesAndCutsWhatIsLeftWithAnEllipsis) {
  // Every character, not every byte, GLYPH_PX wide: the cuts are counted in characters.
  nk_user_font font{};
  font.height = FONT_PX;
  font.width = [](nk_handle, float, const char* text, int len) {
    int characters = 0;
    for (int i = 0; i < len; i++) characters += ((unsigned char)text[i] & 0xC0) != 0x80;
    return (float)characters * GLYPH_PX;
  };
  struct Case {
    const char* text;
    float width;  // in characters
    int lines;
    const char* expected;
  } cases[] = {
      {"fits whole", 10, 2, "fits whole"},
      {"one two three", 7, 2, "one two\nthree"},
      {"one two three", 8, 2, "one two\nthree"},
      {"one two three four", 7, 2, "one two\nthree …"},  // "three four" does not fit the last line
      {"one two three four", 10, 2, "one two\nthree four"},
      {"  spaces   between  ", 8, 2, "spaces\nbetween"},
      {"unbreakableword next", 5, 2, "unbre\nakab…"},
      {"ñandú ñandú", 5, 2, "ñandú\nñandú"},
      {"ñandú ñandú", 4, 2, "ñand\nú ñ…"},  // a word cut where it must be, never half a character
      {"one two three", 7, 1, "one tw…"},
      {"", 10, 2, ""},
  };
  for (const Case& c : cases) {
    char out[STATUS_LINE_SIZE];
    const size_t len = wrap_text(out, sizeof out, c.text, &font, c.width * GLYPH_PX, c.lines);
    EXPECT_STREQ(out, c.expected) << c.text << " in " << c.width;
    EXPECT_EQ(len, strlen(c.expected)) << c.text;
  }
  char small[8] = "#######";
  EXPECT_EQ(wrap_text(small, 5, "ñandú ñandú", &font, 100 * GLYPH_PX, 2), 4u);  // cut to the buffer, whole characters
  EXPECT_STREQ(small, "ñan");
  EXPECT_EQ(small[5], '#');
}
