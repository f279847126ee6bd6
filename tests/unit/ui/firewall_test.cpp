// The firewall's verdict from its facts, and the command line that lets FerryLink through: pure
// functions, the same natively and under wine (where the facts themselves cannot be read).
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ui/firewall.h"

namespace {
const char ME[] = "C:\\Program Files\\FerryLink\\FerryLink.exe";
const char OTHER[] = "C:\\Tools\\other.exe";
const int ALL_PROFILES = 0x7FFFFFFF;  // NET_FW_PROFILE2_ALL

struct Rule {
  const char* name;
  const char* program;
  int inbound, enabled, allow, profiles, protocol;
};
// The rows read as words, but these are plain ints, and IN, ON and ALLOW are all 1: values in the
// wrong columns compile and can pass unnoticed, so they must follow the order of Rule's fields.
const int IN = 1, OUT = 0, ON = 1, OFF = 0, ALLOW = 1, BLOCK = 0;
const int PUBLIC = FIREWALL_PROFILE_PUBLIC, PRIVATE = FIREWALL_PROFILE_PRIVATE, DOMAIN = FIREWALL_PROFILE_DOMAIN;
const int TCP = FIREWALL_TCP, UDP = FIREWALL_UDP, ANY = FIREWALL_ANY_PROTOCOL;

// Builds the facts of a successful read. The defaults describe a firewall that is on, does not
// block everything and turns inbound connections away when no rule allows them, for the program at
// ME; a row gives only what differs.
FirewallFacts facts(NetworkCategory category, const std::vector<Rule>& rules, int enabled = 1, int block_all = 0,
                    int default_allow = 0, const char* program = ME) {
  FirewallFacts f;
  // Zeroes the rule count, which the loop below uses as its next index.
  memset(&f, 0, sizeof f);
  f.known = 1;
  f.category = category;
  f.enabled = enabled;
  f.block_all_inbound = block_all;
  f.default_inbound_allow = default_allow;
  snprintf(f.program, sizeof f.program, "%s", program);
  for (const Rule& r : rules) {
    FirewallRule* out = &f.rules[f.rule_count++];
    snprintf(out->name, sizeof out->name, "%s", r.name);
    snprintf(out->program, sizeof out->program, "%s", r.program);
    out->inbound = r.inbound;
    out->enabled = r.enabled;
    out->allow = r.allow;
    out->profiles = r.profiles;
    out->protocol = r.protocol;
  }
  return f;
}
}  // namespace

// A failed read gives FIREWALL_UNKNOWN, and a firewall that is off or blocks everything is
// reported as such whatever the rules say. Otherwise the program's own enabled inbound rules for
// the current profile and TCP decide, and a block beats an allow. With no match the default
// decides; if that does not allow either, a program with a rule of its own is blocked, and one
// without is still waiting for the prompt.
TEST(Firewall, VerdictFromTheFacts) {
  struct Case {
    const char* what;
    FirewallFacts facts;
    FirewallVerdict expected;
  } cases[] = {
      {"a read failed",
       [] {
         // The same facts with known at 1 give FIREWALL_UNTIL_PROMPT, as the fourth row shows, so
         // the verdict here can come only from known.
         FirewallFacts f = facts(NETWORK_PUBLIC, {});
         f.known = 0;
         return f;
       }(),
       FIREWALL_UNKNOWN},
      {"off for this profile", facts(NETWORK_PUBLIC, {{"b", ME, IN, ON, BLOCK, PUBLIC, TCP}}, 0), FIREWALL_OFF},
      {"block all, even with an allow rule", facts(NETWORK_PRIVATE, {{"a", ME, IN, ON, ALLOW, PRIVATE, TCP}}, 1, 1),
       FIREWALL_BLOCKS_ALL},
      {"no rule at all: the first-run prompt", facts(NETWORK_PUBLIC, {}), FIREWALL_UNTIL_PROMPT},
      {"only other programs' rules", facts(NETWORK_PUBLIC, {{"a", OTHER, IN, ON, ALLOW, ALL_PROFILES, ANY}}),
       FIREWALL_UNTIL_PROMPT},
      {"allowed for TCP on this profile", facts(NETWORK_PUBLIC, {{"a", ME, IN, ON, ALLOW, PUBLIC, TCP}}),
       FIREWALL_ALLOWED},
      {"allowed for any protocol on every profile",
       facts(NETWORK_DOMAIN, {{"a", ME, IN, ON, ALLOW, ALL_PROFILES, ANY}}), FIREWALL_ALLOWED},
      {"the prompt's answer: private allowed, public blocked, on public",
       facts(NETWORK_PUBLIC, {{"FerryLink", ME, IN, ON, ALLOW, PRIVATE, TCP},
                              {"FerryLink", ME, IN, ON, ALLOW, PRIVATE, UDP},
                              {"FerryLink", ME, IN, ON, BLOCK, PUBLIC, TCP},
                              {"FerryLink", ME, IN, ON, BLOCK, PUBLIC, UDP}}),
       FIREWALL_BLOCKED},
      {"the same rules, on private",
       facts(NETWORK_PRIVATE,
             {{"FerryLink", ME, IN, ON, ALLOW, PRIVATE, TCP}, {"FerryLink", ME, IN, ON, BLOCK, PUBLIC, TCP}}),
       FIREWALL_ALLOWED},
      {"a block rule wins over an allow rule",
       facts(NETWORK_PUBLIC, {{"a", ME, IN, ON, ALLOW, PUBLIC, TCP}, {"b", ME, IN, ON, BLOCK, ALL_PROFILES, ANY}}),
       FIREWALL_BLOCKED},
      {"a disabled block rule does not block",
       facts(NETWORK_PUBLIC, {{"a", ME, IN, ON, ALLOW, PUBLIC, TCP}, {"b", ME, IN, OFF, BLOCK, PUBLIC, TCP}}),
       FIREWALL_ALLOWED},
      {"a disabled allow rule does not allow, but the prompt is not asked again",
       facts(NETWORK_PUBLIC, {{"a", ME, IN, OFF, ALLOW, PUBLIC, TCP}}), FIREWALL_BLOCKED},
      {"a UDP block rule does not stop TCP",
       facts(NETWORK_PUBLIC, {{"a", ME, IN, ON, ALLOW, PUBLIC, TCP}, {"b", ME, IN, ON, BLOCK, PUBLIC, UDP}}),
       FIREWALL_ALLOWED},
      {"a UDP allow rule does not let TCP in", facts(NETWORK_PUBLIC, {{"a", ME, IN, ON, ALLOW, PUBLIC, UDP}}),
       FIREWALL_BLOCKED},
      {"an outbound block rule does not count",
       facts(NETWORK_PUBLIC, {{"a", ME, IN, ON, ALLOW, PUBLIC, TCP}, {"b", ME, OUT, ON, BLOCK, PUBLIC, TCP}}),
       FIREWALL_ALLOWED},
      {"another program's block rule does not count",
       facts(NETWORK_PUBLIC, {{"a", ME, IN, ON, ALLOW, PUBLIC, TCP}, {"b", OTHER, IN, ON, BLOCK, ALL_PROFILES, ANY}}),
       FIREWALL_ALLOWED},
      {"another program's allow rule does not let us in",
       facts(NETWORK_PUBLIC, {{"a", ME, IN, ON, ALLOW, PRIVATE, TCP}, {"b", OTHER, IN, ON, ALLOW, PUBLIC, TCP}}),
       FIREWALL_BLOCKED},
      {"no rule, but the default lets everything in", facts(NETWORK_PUBLIC, {}, 1, 0, 1), FIREWALL_ALLOWED},
      {"a block rule wins over an allowing default",
       facts(NETWORK_PUBLIC, {{"b", ME, IN, ON, BLOCK, PUBLIC, ANY}}, 1, 0, 1), FIREWALL_BLOCKED},
      {"the rule's path in other case and slashes",
       facts(NETWORK_PUBLIC, {{"a", "c:/program files/ferrylink/FERRYLINK.EXE", IN, ON, ALLOW, PUBLIC, TCP}}),
       FIREWALL_ALLOWED},
      {"a rule for every program (no path) is not ours", facts(NETWORK_PUBLIC, {{"b", "", IN, ON, BLOCK, PUBLIC, ANY}}),
       FIREWALL_UNTIL_PROMPT},
  };
  for (const Case& c : cases) EXPECT_EQ(firewall_verdict(&c.facts), c.expected) << c.what;
}

// Both paths must match to their end: the rows ending in .exe.bak and .ex fail, so neither a
// longer nor a shorter path passes as a prefix. Ñ and ñ are different bytes in UTF-8 and stay
// different.
TEST(Firewall, SameProgramPathIgnoresAsciiCaseAndSlashesOnly) {
  struct Case {
    const char* rule;
    const char* program;
    bool same;
  } cases[] = {
      {ME, ME, true},
      {"C:\\PROGRAM FILES\\FERRYLINK\\FERRYLINK.EXE", ME, true},
      {"C:/Program Files/FerryLink/FerryLink.exe", ME, true},
      {"C:\\Program Files\\FerryLink\\FerryLink.exe.bak", ME, false},
      {"C:\\Program Files\\FerryLink\\FerryLink.ex", ME, false},
      {"", ME, false},
      {"C:\\Users\\Ñandú\\FerryLink.exe", "C:\\Users\\Ñandú\\FerryLink.exe", true},
      {"C:\\Users\\ñandú\\FerryLink.exe", "C:\\Users\\Ñandú\\FerryLink.exe", false},  // case beyond ASCII: not folded
  };
  for (const Case& c : cases) EXPECT_EQ(same_program_path(c.rule, c.program), c.same) << c.rule;
}

TEST(Firewall, AllowCommandQuotesThePathAndRemovesTheBlockRulesByName) {
  const std::string NETSH = "netsh advfirewall firewall ";
  auto add = [&](const std::string& path, const std::string& profiles) {
    return NETSH + "add rule name=\"FerryLink\" dir=in action=allow program=\"" + path +
           "\" protocol=TCP enable=yes profile=" + profiles;
  };
  // Ends in an ampersand because cmd then runs what follows whether or not the deletion worked.
  // Deletions come before the new rule: a block rule may itself be named FerryLink, and deleting
  // that name afterwards would take the new rule with it.
  auto remove = [&](const std::string& name, const std::string& path) {
    return NETSH + "delete rule name=\"" + name + "\" dir=in program=\"" + path + "\" & ";
  };
  const char SPACES[] = "C:\\Program Files (x86)\\Ferry Link\\FerryLink.exe";
  const char ACCENTS[] = "C:\\Users\\José Ñandú\\Descargas\\FerryLink.exe";
  const char AMPERSAND[] = "D:\\Tom & Jerry\\FerryLink.exe";
  struct Case {
    const char* what;
    FirewallFacts facts;
    // The whole command stands in one outer pair of quotes: with /s, cmd strips just the first and
    // the last quote and leaves those around the name and the path.
    std::string expected;
  } cases[] = {
      {"no rule yet, on a public network", facts(NETWORK_PUBLIC, {}, 1, 0, 0, SPACES),
       "/s /c \"" + add(SPACES, "public") + "\""},
      {"a non-ASCII path, on a private network", facts(NETWORK_PRIVATE, {}, 1, 0, 0, ACCENTS),
       "/s /c \"" + add(ACCENTS, "private") + "\""},
      {"an ampersand stays inside the quotes", facts(NETWORK_DOMAIN, {}, 1, 0, 0, AMPERSAND),
       "/s /c \"" + add(AMPERSAND, "domain") + "\""},
      {"the prompt's rules: the block rules' name removed once, private kept allowed",
       facts(NETWORK_PUBLIC,
             {{"ferrylink.exe", SPACES, IN, ON, ALLOW, PRIVATE, TCP},
              {"ferrylink.exe", SPACES, IN, ON, ALLOW, PRIVATE, UDP},
              {"ferrylink.exe", SPACES, IN, ON, BLOCK, PUBLIC, TCP},
              {"ferrylink.exe", SPACES, IN, ON, BLOCK, PUBLIC, UDP},
              {"Tools", OTHER, IN, ON, BLOCK, PUBLIC, TCP},
              {"ferrylink out", SPACES, OUT, ON, BLOCK, PUBLIC, TCP},
              {"old", SPACES, IN, OFF, BLOCK, DOMAIN, TCP},
              {"udp only", SPACES, IN, ON, ALLOW, DOMAIN, UDP}},
             1, 0, 0, SPACES),
       "/s /c \"" + remove("ferrylink.exe", SPACES) + remove("old", SPACES) + add(SPACES, "private,public") + "\""},
  };
  // In the last row the deletion by name also takes the allow rules called ferrylink.exe, among
  // them the one that let TCP in on private networks, so the new rule names private next to the
  // current public. Domain is left out, since the rule there allows UDP only. Two block rules
  // share a name and give one deletion; the disabled one is deleted too, while the outbound rule
  // and the other program's are not.
  for (const Case& c : cases) {
    char out[FIREWALL_COMMAND_SIZE];
    const int len = firewall_allow_command(&c.facts, out, sizeof out);
    EXPECT_EQ(std::string(out), c.expected) << c.what;
    EXPECT_EQ(len, (int)c.expected.size()) << c.what;
  }
}

// cmd expands percent signs even between quotes, a quote in a name would end the quoted part
// early, and a line break would end the command. Such facts give -1 and an empty string in place
// of an altered command.
TEST(Firewall, AllowCommandRefusesWhatCmdWouldChangeAndWhatDoesNotFit) {
  struct Case {
    const char* what;
    FirewallFacts facts;
  } cases[] = {
      {"a percent sign in the path", facts(NETWORK_PUBLIC, {}, 1, 0, 0, "C:\\100%PATH%\\FerryLink.exe")},
      {"a quote in a block rule's name", facts(NETWORK_PUBLIC, {{"say \"no\"", ME, IN, ON, BLOCK, PUBLIC, TCP}})},
      {"a line break in a block rule's name", facts(NETWORK_PUBLIC, {{"a\r\nb", ME, IN, ON, BLOCK, PUBLIC, TCP}})},
      {"no path", facts(NETWORK_PUBLIC, {}, 1, 0, 0, "")},
  };
  for (const Case& c : cases) {
    char out[FIREWALL_COMMAND_SIZE];
    EXPECT_EQ(firewall_allow_command(&c.facts, out, sizeof out), -1) << c.what;
    EXPECT_STREQ(out, "") << c.what;
  }
  // Every size short of the whole command fails whole, and never writes past its end.
  const FirewallFacts f = facts(NETWORK_PUBLIC, {{"b", ME, IN, ON, BLOCK, PUBLIC, TCP}});
  char whole[FIREWALL_COMMAND_SIZE];
  const int len = firewall_allow_command(&f, whole, sizeof whole);
  ASSERT_GT(len, 0);
  // Goes up to len itself: len characters need len + 1 bytes, so that size is still one short, for
  // want of room for the NUL.
  for (int size = 0; size <= len; size++) {
    // One byte more than the call is told of, as a guard that must still be # afterwards.
    std::vector<char> out((size_t)size + 1, '#');
    EXPECT_EQ(firewall_allow_command(&f, out.data(), (size_t)size), -1) << size;
    EXPECT_EQ(out[(size_t)size], '#') << size;
    // At size 0 the first byte is the guard, and there is no room even for a NUL.
    if (size > 0) {
      EXPECT_EQ(out[0], '\0') << size;
    }
  }
  std::vector<char> exact((size_t)len + 1);
  EXPECT_EQ(firewall_allow_command(&f, exact.data(), exact.size()), len);
}
