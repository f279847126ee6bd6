/*
 * Binds the connection I/O record to the real system: thin adapters drop the context argument and
 * pass the rest unchanged to the platform's socket calls and monotonic clock, and one constant
 * record gathers them for callers to share.
 */
#include "server/connection_io.h"

#include "platform/thread.h"

namespace {
int system_recv(void*, NetSocket socket, char* buf, int len) { return net_recv(socket, buf, len); }
int64_t system_send(void*, NetSocket socket, const char* buf, size_t len) { return net_send(socket, buf, len); }
void system_shutdown_send(void*, NetSocket socket) { net_shutdown_send(socket); }
void system_close(void*, NetSocket socket) { net_close(socket); }
void system_set_send_buffer(void*, NetSocket socket, int bytes) { net_set_send_buffer(socket, bytes); }
int64_t system_unacknowledged(void*, NetSocket socket, int64_t handed) { return net_unacknowledged(socket, handed); }
int64_t system_now_ms(void*) { return monotonic_ms(); }
NetSocket system_accept(void*, NetSocket listener, NetAcceptFailure* failure, uint32_t* peer) {
  return net_accept(listener, failure, peer);
}
int system_poll(void*, NetPollEntry* entries, int count, int timeout_ms) {
  return net_poll(entries, count, timeout_ms);
}

// Filled by position, so the order must follow the fields of ConnectionIo. shutdown_send and close
// have the same type: swapped, they would still compile, and ending our side would close the
// socket. The context is null because no adapter reads it.
const ConnectionIo SYSTEM_IO = {nullptr,
                                system_recv,
                                system_send,
                                system_shutdown_send,
                                system_close,
                                system_set_send_buffer,
                                system_unacknowledged,
                                system_now_ms,
                                system_accept,
                                system_poll};
}  // namespace

// The record is built from constants alone, so it can be used even during static initialization;
// callers never free it.
const ConnectionIo* connection_system_io() { return &SYSTEM_IO; }
