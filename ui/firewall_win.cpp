// The firewall's facts through COM (INetFwPolicy2, INetworkListManager), read without
// administrator rights, and the elevated command that lets FerryLink through.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>
// The firewall's class and interface ids are in no import library: defined here, once.
#include <initguid.h>
#include <netfw.h>
#include <netlistmgr.h>
#include <stdlib.h>
#include <string.h>

#include "platform/utf16.h"
#include "ui/firewall.h"

namespace {
// A bound on the rules walked, in case the enumerator never says it is done.
const long MOST_RULES = 100000;
// The same kind of bound for the walk over network connections.
const int MOST_CONNECTIONS = 256;

// `text` as UTF-8 into out (size bytes); false when it does not fit.
bool utf8_into(const wchar_t* text, char* out, size_t size) {
  // Emptied first, so a null text gives "" and a refused one leaves no stale bytes. The length
  // must stay below size to leave room for the NUL: 255 bytes fit a 256-byte name, 256 do not.
  out[0] = '\0';
  if (!text) return true;
  const size_t units = wcslen(text);
  const long bytes = utf8_length((const char16_t*)text, units);
  if (bytes < 0 || (size_t)bytes >= size) return false;
  wide_to_utf8(text, units, out);
  out[bytes] = '\0';
  return true;
}

bool read_profile(INetFwPolicy2* policy, NET_FW_PROFILE_TYPE2 profile, int* enabled, int* block_all,
                  int* default_allow) {
  // VARIANT_TRUE is -1, so the flags are compared with VARIANT_FALSE to become 0 or 1. The outputs
  // are written only once all three reads have succeeded.
  VARIANT_BOOL on = VARIANT_FALSE, block = VARIANT_FALSE;
  NET_FW_ACTION action = NET_FW_ACTION_BLOCK;
  if (FAILED(policy->get_FirewallEnabled(profile, &on)) ||
      FAILED(policy->get_BlockAllInboundTraffic(profile, &block)) ||
      FAILED(policy->get_DefaultInboundAction(profile, &action)))
    return false;
  *enabled = on != VARIANT_FALSE;
  *block_all = block != VARIANT_FALSE;
  *default_allow = action == NET_FW_ACTION_ALLOW;
  return true;
}

// One rule into the facts when it is inbound and names this program. false when a read failed
// or there are more such rules than the facts hold.
bool take_rule(INetFwRule* rule, FirewallFacts* facts) {
  NET_FW_RULE_DIRECTION direction = NET_FW_RULE_DIR_OUT;
  if (FAILED(rule->get_Direction(&direction))) return false;
  // True here means carry on with the next rule; false ends the whole walk in read_rules.
  if (direction != NET_FW_RULE_DIR_IN) return true;
  BSTR application = nullptr;
  if (FAILED(rule->get_ApplicationName(&application))) return false;
  char program[FIREWALL_PATH_SIZE];
  const bool fits = utf8_into(application, program, sizeof program);
  // Freed before the test below, so that no return after it has to; SysFreeString accepts null.
  SysFreeString(application);
  if (!fits || !same_program_path(program, facts->program)) return true;  // a longer path is another program's
  if (facts->rule_count == FIREWALL_RULES) return false;
  // The slot is filled in place but counted only at the end, so a rule whose reads fail halfway
  // stays outside rule_count.
  FirewallRule* r = &facts->rules[facts->rule_count];
  memset(r, 0, sizeof *r);
  strcpy(r->program, program);
  r->inbound = 1;
  BSTR name = nullptr;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  NET_FW_ACTION action = NET_FW_ACTION_BLOCK;
  long profiles = 0, protocol = 0;
  bool ok = SUCCEEDED(rule->get_Name(&name)) && SUCCEEDED(rule->get_Enabled(&enabled)) &&
            SUCCEEDED(rule->get_Action(&action)) && SUCCEEDED(rule->get_Profiles(&profiles)) &&
            SUCCEEDED(rule->get_Protocol(&protocol));
  // A name too long for the field fails the reading instead of being shortened, since
  // firewall_allow_command deletes rules by their exact name.
  ok = ok && utf8_into(name, r->name, sizeof r->name);
  SysFreeString(name);
  if (!ok) return false;
  r->enabled = enabled != VARIANT_FALSE;
  r->allow = action == NET_FW_ACTION_ALLOW;
  r->profiles = (int)profiles;
  r->protocol = (int)protocol;
  facts->rule_count++;
  return true;
}

// Walks every rule of the policy through its COM enumerator and hands each to take_rule, whose
// first false stops the walk and becomes the result. facts->program must be filled before, as
// take_rule compares against it.
bool read_rules(INetFwPolicy2* policy, FirewallFacts* facts) {
  INetFwRules* rules = nullptr;
  if (FAILED(policy->get_Rules(&rules)) || !rules) return false;
  IUnknown* unknown = nullptr;
  IEnumVARIANT* walk = nullptr;
  bool ok = SUCCEEDED(rules->get__NewEnum(&unknown)) && unknown &&
            SUCCEEDED(unknown->QueryInterface(IID_IEnumVARIANT, (void**)&walk)) && walk;
  for (long n = 0; ok && n < MOST_RULES; n++) {
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    if (walk->Next(1, &item, &fetched) != S_OK || fetched != 1) break;
    INetFwRule* rule = nullptr;
    if (item.vt == VT_DISPATCH && item.pdispVal &&
        SUCCEEDED(item.pdispVal->QueryInterface(IID_INetFwRule, (void**)&rule)) && rule) {
      ok = take_rule(rule, facts);
      rule->Release();
    }
    // Drops the enumerator's reference to the item; the one QueryInterface added was released
    // above.
    VariantClear(&item);
  }
  // Reached on success and failure alike, hence the null checks on what may not have been
  // obtained.
  if (walk) walk->Release();
  if (unknown) unknown->Release();
  rules->Release();
  return ok;
}

}  // namespace

// Reads the id's text as a GUID and walks the system's network connections until one belongs to
// that adapter; the category is that of the connection's network. COM must be initialised on the
// calling thread.
int read_network_category(const char* adapter_id, NetworkCategory* category) {
  wchar_t id[64];
  const long units = utf16_length(adapter_id, strlen(adapter_id));
  // The array holds 63 units and the NUL; a GUID's text in braces takes 38. An empty id is refused
  // here too.
  if (units <= 0 || units >= 64) return -1;
  utf8_to_wide(adapter_id, strlen(adapter_id), id);
  id[units] = L'\0';
  GUID wanted;
  if (FAILED(IIDFromString(id, &wanted))) return -1;  // a GUID's text, never a name to look up
  INetworkListManager* list = nullptr;
  if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager, (void**)&list)) ||
      !list)
    return false;
  IEnumNetworkConnections* connections = nullptr;
  bool found = false;
  if (SUCCEEDED(list->GetNetworkConnections(&connections)) && connections) {
    for (int n = 0; !found && n < MOST_CONNECTIONS; n++) {
      INetworkConnection* connection = nullptr;
      ULONG fetched = 0;
      if (connections->Next(1, &connection, &fetched) != S_OK || fetched != 1 || !connection) break;
      GUID adapter;
      INetwork* network = nullptr;
      if (SUCCEEDED(connection->GetAdapterId(&adapter)) && IsEqualGUID(adapter, wanted) &&
          SUCCEEDED(connection->GetNetwork(&network)) && network) {
        NLM_NETWORK_CATEGORY kind = NLM_NETWORK_CATEGORY_PUBLIC;
        if (SUCCEEDED(network->GetCategory(&kind))) {
          // Set only once the category has been read; until then the walk goes on to the next
          // connection.
          found = true;
          *category = kind == NLM_NETWORK_CATEGORY_PRIVATE                ? NETWORK_PRIVATE
                      : kind == NLM_NETWORK_CATEGORY_DOMAIN_AUTHENTICATED ? NETWORK_DOMAIN
                                                                          : NETWORK_PUBLIC;
        }
        network->Release();
      }
      // Released on each turn, whether or not it was the adapter's.
      connection->Release();
    }
    connections->Release();
  }
  list->Release();
  return found ? 0 : -1;
}

namespace {
// One profile's settings, held until the network's category tells which profile applies.
struct ProfileState {
  int enabled, block_all, default_allow;
};
}  // namespace

// COM is initialised per thread, so both calls belong on the thread that does the reads, the
// second after its last COM object is released.
void firewall_thread_begin() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
void firewall_thread_end() { CoUninitialize(); }

int read_firewall_facts(const char* adapter_id, FirewallFacts* facts) {
  // Also sets known to 0, so the early returns below need not.
  memset(facts, 0, sizeof *facts);
  wchar_t path[FIREWALL_PATH_SIZE];
  const DWORD units = GetModuleFileNameW(nullptr, path, FIREWALL_PATH_SIZE);
  // A path too long for the buffer is cut and reported as the buffer's full size, so that value
  // counts as failure.
  if (units == 0 || units >= FIREWALL_PATH_SIZE || !utf8_into(path, facts->program, sizeof facts->program)) return -1;
  INetFwPolicy2* policy = nullptr;
  if (FAILED(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2, (void**)&policy)) ||
      !policy)
    return -1;
  // The policy first: where it cannot be read (as under wine), the slower network list is not asked.
  ProfileState states[3];
  // The index chosen from the category further down relies on this order: public 0, private 1,
  // domain 2.
  const NET_FW_PROFILE_TYPE2 profiles[3] = {NET_FW_PROFILE2_PUBLIC, NET_FW_PROFILE2_PRIVATE, NET_FW_PROFILE2_DOMAIN};
  bool ok = true;
  for (int i = 0; ok && i < 3; i++)
    ok = read_profile(policy, profiles[i], &states[i].enabled, &states[i].block_all, &states[i].default_allow);
  ok = ok && read_rules(policy, facts);
  policy->Release();
  NetworkCategory category = NETWORK_PUBLIC;
  // Rules may already have been taken when a later read fails; the count is cleared so that none
  // of them is used.
  if (!ok || read_network_category(adapter_id, &category) != 0) {
    facts->rule_count = 0;
    return -1;
  }
  const ProfileState& s = states[category == NETWORK_PUBLIC ? 0 : category == NETWORK_PRIVATE ? 1 : 2];
  facts->category = category;
  facts->enabled = s.enabled;
  facts->block_all_inbound = s.block_all;
  facts->default_inbound_allow = s.default_allow;
  // Set last, when every other field holds its value, as firewall_verdict looks at nothing else
  // while it is 0.
  facts->known = 1;
  return 0;
}

// Builds the command, then starts the system's cmd.exe elevated and hidden. The exit code is not
// read: 0 tells that the command was started, and its effect shows only when the facts are read
// again.
int run_firewall_allow(const FirewallFacts* facts, void* owner, int wait_ms) {
  char command[FIREWALL_COMMAND_SIZE];
  if (firewall_allow_command(facts, command, sizeof command) < 0) return -1;
  wchar_t* parameters = utf8_to_wide(command);
  // The folder takes at most 259 units, "\cmd.exe" 8 and the NUL 1: 268 of the 276 here.
  wchar_t cmd[MAX_PATH + 16];
  const UINT folder = GetSystemDirectoryW(cmd, MAX_PATH);
  if (!parameters || folder == 0 || folder >= MAX_PATH) {
    free(parameters);
    return -1;
  }
  wcscat(cmd, L"\\cmd.exe");  // by its full path: never a cmd.exe from the current folder
  SHELLEXECUTEINFOW run;
  ZeroMemory(&run, sizeof run);
  run.cbSize = sizeof run;
  // The first flag hands back the process handle to wait on, the second keeps the shell from
  // showing error boxes, and the third makes the call finish its work before it returns.
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  run.hwnd = (HWND)owner;
  run.lpVerb = L"runas";  // the elevation prompt; a Cancel makes the call fail and nothing runs
  run.lpFile = cmd;
  run.lpParameters = parameters;
  run.nShow = SW_HIDE;
  const BOOL started = ShellExecuteExW(&run);
  free(parameters);
  if (!started) return -1;
  // The handle can be null even after a successful start; then there is nothing to wait for.
  if (run.hProcess) {
    // When wait_ms runs out first, closing the handle does not end the process; the command
    // carries on by itself.
    WaitForSingleObject(run.hProcess, (DWORD)wait_ms);
    CloseHandle(run.hProcess);
  }
  return 0;
}
