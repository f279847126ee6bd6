// The machine's adapters and the firewall, looked up on a thread of its own when the system tells
// of a change and otherwise every few seconds, so that the frame loop never waits for them: under wine a look at the
// adapters takes up to 70 ms and one at the network list half a second, and a misbehaving COM call may never return.
// The main thread starts, asks and stops it; the watch alone touches the system.
#pragma once
#include <stdint.h>

#include "platform/adapters.h"
#include "ui/firewall.h"
#include "ui/network_status.h"

struct NetworkWatchSettings {
  int lookup_every_ms;    // adapters, besides at once when the system tells of a change (ui/network_change.h)
  int firewall_every_ms;  // firewall facts, besides at once for another adapter and after ALLOW
  int allow_wait_ms;      // how long the elevated command may run before the facts are read again
  int stop_wait_ms;       // how long network_watch_stop waits for a thread busy in a system call
};
// Under wine a look at the adapters costs 5 ms and one at the firewall and the network's category
// 30 ms: looked at every few seconds, they would be most of a serving window's CPU at rest.
const NetworkWatchSettings NETWORK_WATCH_DEFAULTS = {15000, 30000, 30000, 1000};

// What one look found.
struct NetworkSnapshot {
  AdapterRecord adapters[MAX_ADAPTERS];
  int adapter_count;       // -1 until a look succeeded
  FirewallFacts firewall;  // for the adapter followed (firewall.known 0 before a successful read)
  char firewall_adapter_id[ADAPTER_ID_SIZE];
};

struct NetworkWatch;

// Starts the thread, which looks at once and then every few seconds. `owner` is the window an
// elevation prompt belongs to (an HWND on Windows, else null). Null when no thread could start.
NetworkWatch* network_watch_start(const NetworkWatchSettings* settings, void* owner);
// Copies the newest snapshot into `out` when there is one newer than the last taken: true then.
bool network_watch_take(NetworkWatch* watch, NetworkSnapshot* out);
// The firewall is read for this adapter (AdapterRecord.id) from now on, at once when it changed.
void network_watch_follow(NetworkWatch* watch, const char* adapter_id);
// Runs the firewall's allow command (which asks for elevation) for the facts last read, then
// reads the facts again. Nothing happens when none were read.
void network_watch_allow(NetworkWatch* watch);
// Ends the thread and frees the watch. A thread still inside a system call after stop_wait_ms
// is left to the end of the process, with its record.
void network_watch_stop(NetworkWatch* watch);

// One frame's exchange between the watch and the window's status: a new snapshot is taken into
// the status (through `scratch`, the caller's snapshot-sized room) with url_buffer following the
// advertised address on `port`; the watch follows the advertised adapter; a click on ALLOW is
// passed on. True when a new snapshot was taken.
bool network_watch_sync(NetworkWatch* watch, NetworkSnapshot* scratch, NetworkStatus* status, char* url_buffer,
                        int port);
