/*
 * Turns a filled set of firewall facts into a verdict, and into the parameter text for an elevated
 * cmd.exe that lets the program through. Both walk the facts' rules, at most FIREWALL_RULES of
 * them, and pass over those that are not inbound or name another program. Nothing here reads the
 * system or keeps state between calls, so the same facts give the same answer.
 */
#include "ui/firewall.h"

#include <string.h>

#include "core/text_out.h"

namespace {
const char RULE_NAME[] = "FerryLink";
const char NETSH[] = "netsh advfirewall firewall";

// Only ASCII letters are folded; the bytes of other UTF-8 characters must match exactly.
char fold(char c) {
  if (c == '/') return '\\';
  return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

bool names_program(const FirewallRule* r, const FirewallFacts* facts) {
  return r->inbound && same_program_path(r->program, facts->program);
}

bool carries_tcp(const FirewallRule* r) { return r->protocol == FIREWALL_TCP || r->protocol == FIREWALL_ANY_PROTOCOL; }

// cmd.exe expands %NAME% even inside quotes, and a quote would end the quoted text early.
bool passes_through_cmd(const char* text) {
  for (const char* c = text; *c; c++)
    if (*c == '"' || *c == '%' || (unsigned char)*c < 0x20) return false;
  return true;
}

// Whether an earlier block rule of the list has the same name: each name is removed once.
bool name_seen_before(const FirewallFacts* facts, int index) {
  for (int i = 0; i < index; i++) {
    const FirewallRule* r = &facts->rules[i];
    // Allow rules are passed over because no delete is written for them: one with the same name
    // must not make the block rule's delete look done already.
    if (!r->allow && names_program(r, facts) && strcmp(r->name, facts->rules[index].name) == 0) return true;
  }
  return false;
}
}  // namespace

int firewall_profile(NetworkCategory category) {
  switch (category) {
    case NETWORK_DOMAIN: return FIREWALL_PROFILE_DOMAIN;
    case NETWORK_PRIVATE: return FIREWALL_PROFILE_PRIVATE;
    default: return FIREWALL_PROFILE_PUBLIC;
  }
}

bool same_program_path(const char* rule_program, const char* program) {
  // An empty path matches nothing, so a rule for every program ("") does not count as this
  // program's.
  if (!rule_program[0] || !program[0]) return false;
  size_t i = 0;
  for (; rule_program[i] && program[i]; i++)
    if (fold(rule_program[i]) != fold(program[i])) return false;
  // One path has ended here; they are equal only if both have. "C:\a" against "C:\a.exe" compares
  // NUL with "." and fails.
  return rule_program[i] == program[i];
}

FirewallVerdict firewall_verdict(const FirewallFacts* facts) {
  if (!facts->known) return FIREWALL_UNKNOWN;
  if (!facts->enabled) return FIREWALL_OFF;
  if (facts->block_all_inbound) return FIREWALL_BLOCKS_ALL;
  const int profile = firewall_profile(facts->category);
  bool any_rule = false, allowed = false, blocked = false;
  for (int i = 0; i < facts->rule_count && i < FIREWALL_RULES; i++) {
    const FirewallRule* r = &facts->rules[i];
    if (!names_program(r, facts)) continue;
    any_rule = true;  // disabled or not: once Windows has a rule for the program, it asks no more
    // Profiles are a mask: a rule with 6 (private and public) counts on a private network, 6 & 2 =
    // 2, but not on a domain one, 6 & 1 = 0.
    if (!r->enabled || !(r->profiles & profile) || !carries_tcp(r)) continue;
    if (r->allow)
      allowed = true;
    else
      blocked = true;
  }
  if (blocked) return FIREWALL_BLOCKED;
  if (allowed || facts->default_inbound_allow) return FIREWALL_ALLOWED;
  // A lone disabled allow rule under a blocking default thus gives FIREWALL_BLOCKED, not
  // FIREWALL_UNTIL_PROMPT.
  return any_rule ? FIREWALL_BLOCKED : FIREWALL_UNTIL_PROMPT;
}

int firewall_allow_command(const FirewallFacts* facts, char* out, size_t size) {
  if (size == 0) return -1;
  out[0] = '\0';
  if (!facts->program[0] || !passes_through_cmd(facts->program)) return -1;
  int profiles = firewall_profile(facts->category);
  TextOut c = text_out(out, size);
  bool safe = true;
  // /s: cmd.exe takes what lies between the first and the last quote as the command, unchanged.
  out_text(&c, "/s /c \"");
  for (int i = 0; i < facts->rule_count && i < FIREWALL_RULES; i++) {
    const FirewallRule* r = &facts->rules[i];
    if (!names_program(r, facts)) continue;
    if (r->allow) {
      // On a public network (4), an allow rule for private (2) makes the mask 6, written below as
      // "private,public".
      if (r->enabled && carries_tcp(r)) profiles |= r->profiles;
      continue;
    }
    if (!r->name[0] || name_seen_before(facts, i)) continue;
    // One such name fails the whole command: a block rule left standing would still win over the
    // new allow rule.
    if (!passes_through_cmd(r->name)) safe = false;
    out_format(&c, "%s delete rule name=\"%s\" dir=in program=\"%s\" & ", NETSH, r->name, facts->program);
  }
  const struct {
    int bit;
    const char* name;
  } names[] = {
      {FIREWALL_PROFILE_DOMAIN, "domain"}, {FIREWALL_PROFILE_PRIVATE, "private"}, {FIREWALL_PROFILE_PUBLIC, "public"}};
  out_format(&c, "%s add rule name=\"%s\" dir=in action=allow program=\"%s\" protocol=TCP enable=yes profile=", NETSH,
             RULE_NAME, facts->program);
  const char* separator = "";
  for (const auto& n : names) {
    if (!(profiles & n.bit)) continue;
    out_format(&c, "%s%s", separator, n.name);
    separator = ",";
  }
  out_text(&c, "\"");
  // A cut command could lack its add rule or closing quote, so the caller gets an empty string,
  // not a part.
  if (c.cut || !safe) {
    out[0] = '\0';
    return -1;
  }
  return (int)c.len;
}
