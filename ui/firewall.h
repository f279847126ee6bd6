// Windows Firewall as it bears on a phone reaching FerryLink: the facts read from the system
// (ui/firewall_win.cpp, on the network watch's thread), the verdict drawn from them, and the one
// change FerryLink may make when the person asks for it. The verdict and the command line are
// pure functions, the same on every platform.
#pragma once
#include <stddef.h>

enum NetworkCategory { NETWORK_PUBLIC, NETWORK_PRIVATE, NETWORK_DOMAIN };

// Windows' profile bits (NET_FW_PROFILE2_*) and protocol numbers (NET_FW_IP_PROTOCOL_*).
const int FIREWALL_PROFILE_DOMAIN = 1;
const int FIREWALL_PROFILE_PRIVATE = 2;
const int FIREWALL_PROFILE_PUBLIC = 4;
const int FIREWALL_TCP = 6;
const int FIREWALL_UDP = 17;
const int FIREWALL_ANY_PROTOCOL = 256;

const int FIREWALL_RULES = 16;  // this program's inbound rules; the prompt makes four at most
const int FIREWALL_NAME_SIZE = 256;
const int FIREWALL_PATH_SIZE = 1024;     // UTF-8
const int FIREWALL_COMMAND_SIZE = 8192;  // what cmd.exe takes on one line

struct FirewallRule {
  char name[FIREWALL_NAME_SIZE];
  char program[FIREWALL_PATH_SIZE];  // the rule's application path; "" for every program
  int inbound;
  int enabled;
  int allow;     // 0: block
  int profiles;  // FIREWALL_PROFILE_* bits
  int protocol;  // FIREWALL_TCP, FIREWALL_UDP, FIREWALL_ANY_PROTOCOL or another IP protocol number
};

struct FirewallFacts {
  int known;                           // 0 when any read failed: nothing else is to be trusted
  NetworkCategory category;            // of the network the advertised adapter is on
  int enabled;                         // these three for that category's profile
  int block_all_inbound;               // "block all incoming connections", allowed programs too
  int default_inbound_allow;           // what happens to a connection no rule speaks of
  char program[FIREWALL_PATH_SIZE];    // FerryLink.exe's own path
  FirewallRule rules[FIREWALL_RULES];  // the inbound rules that name this program
  int rule_count;
};

enum FirewallVerdict {
  FIREWALL_UNKNOWN,       // a read failed: say nothing
  FIREWALL_OFF,           // the firewall is off for this network
  FIREWALL_ALLOWED,       // a rule, or the default, lets TCP in for this program
  FIREWALL_BLOCKED,       // a block rule, or no allow rule under a blocking default
  FIREWALL_UNTIL_PROMPT,  // no rule for this program at all yet: blocked until Windows' question is answered
  FIREWALL_BLOCKS_ALL,    // every incoming connection is blocked, whatever the rules say
};

// The profile bit of a network category.
int firewall_profile(NetworkCategory category);
// Whether a rule's application path names `program`: Windows compares paths without regard to
// ASCII case, and either slash separates.
bool same_program_path(const char* rule_program, const char* program);
// What the firewall does to a phone's TCP connection to `facts->program` on the category's
// network. Rules for other programs, outbound, disabled or for other profiles or protocols do not
// count; a block rule wins over an allow rule, as in Windows.
FirewallVerdict firewall_verdict(const FirewallFacts* facts);

// The parameters for an elevated "cmd.exe" that removes this program's inbound block rules (by
// name, with netsh advfirewall) and adds one inbound TCP allow rule for its path, for the
// category's profile and the profiles other allow rules of it already covered (a block rule's
// removal takes rules of the same name with it). Written NUL-terminated into `out` (`size`
// bytes); returns the length, or -1 when it does not fit or a path or name holds a character
// that cannot be passed through cmd.exe safely (a double quote, a percent sign or a control
// character).
int firewall_allow_command(const FirewallFacts* facts, char* out, size_t size);

// The network watch's thread calls these once around all its reads (COM on Windows; nothing elsewhere).
void firewall_thread_begin();
void firewall_thread_end();
// Reads the facts for the network of the adapter whose id is `adapter_id` (AdapterRecord.id).
// 0 with facts->known set, or -1 (facts->known 0). Windows only; elsewhere always -1. May take
// long or hang inside the system: called on the network watch's thread only.
int read_firewall_facts(const char* adapter_id, FirewallFacts* facts);
// The category of the network the adapter `adapter_id` is connected to, from Windows' network
// list. 0, or -1 when the adapter is on no network or the list cannot be read. Windows only (the
// part of read_firewall_facts a machine without a readable firewall policy still answers).
int read_network_category(const char* adapter_id, NetworkCategory* category);
// Asks for elevation and runs firewall_allow_command's command, waiting for it at most
// `wait_ms`. 0 when it ran; -1 when it could not be built, was refused (the person cancelled
// the prompt) or did not start. `owner` is the window the prompt belongs to (an HWND, or null).
int run_firewall_allow(const FirewallFacts* facts, void* owner, int wait_ms);
