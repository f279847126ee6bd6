// No system word on address changes here: the network watch's slow round finds them.
#include "ui/network_change.h"

NetworkChange* network_change_start(void (*)(void*), void*) { return nullptr; }

void network_change_stop(NetworkChange*) {}
