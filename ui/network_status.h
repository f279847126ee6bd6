// What the serving screen says about the network, on the main thread: the addresses a phone may
// reach this PC at and the one the QR code advertises, whether a phone has come, the firewall's
// verdict, the idle screen's failed start and a refused switch to receiving. The frame loop feeds it the watch's
// findings (ui/network_watch.h) and the frame's time; the screens read it and act on clicks.
#pragma once
#include <stdint.h>

#include "core/transfers.h"
#include "server/lan_address.h"
#include "ui/firewall.h"
#include "ui/private_share.h"
#include "ui/share_list.h"

// Why receiving cannot be switched on: without the key the phone's page is refused (403), and
// without a folder every file fails (500).
enum ReceiveRefusal {
  RECEIVE_ALLOWED,
  RECEIVE_NO_KEY,     // the session has no receiving key
  RECEIVE_NO_FOLDER,  // no upload folder, or it cannot be made (Downloads missing)
};

struct NetworkTimes {
  int64_t hint_after_ms;     // no phone by then since serving began: the help line shows
  int64_t connected_for_ms;  // how long "Phone connected" shows after the first request
};
const NetworkTimes NETWORK_TIMES_DEFAULTS = {45000, 4000};

struct NetworkStatus {
  NetworkTimes times;
  int64_t now_ms;                           // the frame's time, set by the frame loop before each frame
  LanAddress addresses[MAX_LAN_ADDRESSES];  // ranked, best first
  int address_count;
  int chosen;                  // the one advertised, an index into addresses; -1 with none
  int64_t serving_since_ms;    // -1 until the serving screen's first frame
  int64_t connected_until_ms;  // -1 until a first request was seen
  FirewallVerdict firewall;    // for the advertised address's network
  NetworkCategory category;
  FirewallFacts facts;             // what the verdict was drawn from
  int allow_asked;                 // ALLOW was clicked: for the frame loop to pass on
  int no_free_port;                // the idle screen's last start found every port taken
  int start_failed;                // the idle screen's last start could set up no listener or no server thread
  ReceiveRefusal receive_refused;  // why the last switch to receiving did not happen
  PrivateShareView private_view;   // the private share's check box and its line
  ServingList list;                // the serving screen's list of shared files and its countdown
};

void network_status_init(NetworkStatus* status);
// The serving screen's first frame: the address in `url` ("http://HOST:PORT", as serving began
// with it) is taken as the one candidate until the watch has looked.
void network_status_begin(NetworkStatus* status, const char* url);
// The watch's look at the adapters: the ranking is taken anew. The advertised address stays while
// it is still among them; else the best one is advertised (none: the address is left empty), and
// url_buffer (URL_BUFFER_SIZE bytes) becomes "http://ADDRESS:PORT" for it.
void network_status_take_adapters(NetworkStatus* status, const AdapterRecord* adapters, int count, char* url_buffer,
                                  int port);
// The next address in the ranking is advertised, after the last the first; url_buffer follows.
void network_status_next_address(NetworkStatus* status, char* url_buffer, int port);
// The watch's reading of the firewall for `adapter_id`; a reading for another adapter than the
// advertised one's is stale and ignored.
void network_status_take_firewall(NetworkStatus* status, const FirewallFacts* facts, const char* adapter_id);
// The adapter id the firewall is to be read for: the advertised address's ("" with none).
const char* network_status_adapter_id(const NetworkStatus* status);

// What the status rows under the QR code show in one frame.
enum AddressRow {
  ROW_ADDRESS,          // the address to type, or the adapter and its address when there are several
  ROW_NO_NETWORK,       // no address a phone could reach
  ROW_PHONE_CONNECTED,  // the first request came a moment ago
  ROW_TRANSFERS,        // what is sent and received (ui/transfer_status.h)
};
enum HelpRow {
  HELP_NONE,
  HELP_FIREWALL,  // the firewall blocks the phone: said in the accent colour, with ALLOW when a rule can help
  HELP_HINT,      // nobody came: same Wi-Fi, not a guest network, the address to type
};
struct StatusRows {
  AddressRow address;
  HelpRow help;
};
// Decides this frame's rows. Notes the first request (`requests_seen` > 0) to time "Phone
// connected". A transfer that runs is told over everything but a missing network; the firewall
// line and the hint show only while no phone has come and nothing was transferred.
StatusRows network_status_rows(NetworkStatus* status, const TransferSummary* transfers, int32_t requests_seen);
