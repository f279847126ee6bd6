// Prints the address the QR code would advertise on this machine, for the namespace test.
#include <stdio.h>

#include "platform/net.h"
#include "server/lan_address.h"

int main() {
  if (net_startup() != 0) return 1;
  char address[ADDRESS_TEXT_SIZE] = {0};
  find_lan_address(address, sizeof address);
  printf("%s\n", address);
  net_cleanup();
  return 0;
}
