#include "ui/network_watch.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string.h>

#include "platform/thread.h"
#include "ui/network_change.h"

namespace {
const int POLL_MS = 20;  // how often network_watch_stop looks; and the thread, when it has no signal
}

struct NetworkWatch {
  NetworkWatchSettings settings;
  void* owner;
  ThreadHandle thread;
  std::atomic<int> stop;
  std::atomic<int> finished;
  std::atomic<int> follow_changed;
  std::atomic<int> allow_asked;
  Signal* wake;  // raised for a request, a change or the stop; the thread sleeps on it until its next look
  std::atomic<int> addresses_changed;  // the system told of a change: the adapters are looked at at once
  NetworkChange* change;
  std::mutex lock;  // guards the fields below it
  char wanted_id[ADAPTER_ID_SIZE];
  NetworkSnapshot published;
  uint32_t generation;      // raised with each publication
  uint32_t taken;           // the generation the main thread took last
  NetworkSnapshot working;  // the thread's own
};

namespace {
// A look that found what the last one did is not published: the window has nothing to take.
void publish(NetworkWatch* w) {
  std::lock_guard<std::mutex> hold(w->lock);
  if (w->generation != 0 && memcmp(&w->published, &w->working, sizeof w->working) == 0) return;
  memcpy(&w->published, &w->working, sizeof w->working);
  w->generation++;
}

// Sleeps until the next look is due or a request comes.
void sleep_until(NetworkWatch* w, int64_t next_ms) {
  const int64_t wait = next_ms - monotonic_ms();
  if (!w->wake) {
    sleep_ms(POLL_MS);
    return;
  }
  if (wait > 0) signal_wait(w->wake, (int)wait);
}

void read_firewall(NetworkWatch* w) {
  {
    std::lock_guard<std::mutex> hold(w->lock);
    memcpy(w->working.firewall_adapter_id, w->wanted_id, sizeof w->wanted_id);
  }
  if (w->working.firewall_adapter_id[0] == '\0' ||
      read_firewall_facts(w->working.firewall_adapter_id, &w->working.firewall) != 0)
    w->working.firewall.known = 0;
}

void allow(NetworkWatch* w) {
  if (!w->working.firewall.known) return;
  run_firewall_allow(&w->working.firewall, w->owner, w->settings.allow_wait_ms);
}

unsigned watch_main(void* arg) {
  NetworkWatch* w = (NetworkWatch*)arg;
  firewall_thread_begin();
  int64_t next_lookup = 0, next_firewall = 0;
  while (w->stop.load() == 0) {
    if (w->allow_asked.exchange(0) != 0) {
      allow(w);
      next_firewall = 0;
    }
    if (w->follow_changed.exchange(0) != 0) next_firewall = 0;
    if (w->addresses_changed.exchange(0) != 0) next_lookup = 0;
    bool changed = false;
    int64_t now = monotonic_ms();
    if (now >= next_lookup) {
      // A look that finds not even the loopback adapter failed: the last one stands.
      const int found = list_adapters(w->working.adapters, MAX_ADAPTERS);
      if (found > 0) w->working.adapter_count = found;
      next_lookup = monotonic_ms() + w->settings.lookup_every_ms;
      changed = found > 0;
    }
    if (now >= next_firewall) {
      read_firewall(w);
      next_firewall = monotonic_ms() + w->settings.firewall_every_ms;
      changed = true;
    }
    if (changed) publish(w);
    sleep_until(w, next_lookup < next_firewall ? next_lookup : next_firewall);
  }
  firewall_thread_end();
  w->finished.store(1);
  return 0;
}

void note_change(void* context) {
  NetworkWatch* w = (NetworkWatch*)context;
  w->addresses_changed.store(1);
  if (w->wake) signal_raise(w->wake);
}
}  // namespace

NetworkWatch* network_watch_start(const NetworkWatchSettings* settings, void* owner) {
  NetworkWatch* w = new (std::nothrow) NetworkWatch();
  if (!w) return nullptr;
  w->settings = *settings;
  w->owner = owner;
  w->working.adapter_count = -1;
  w->wake = signal_create();
  w->thread = thread_start(watch_main, w);
  if (w->thread == 0) {
    signal_destroy(w->wake);
    delete w;
    return nullptr;
  }
  w->change = network_change_start(note_change, w);
  return w;
}

bool network_watch_take(NetworkWatch* watch, NetworkSnapshot* out) {
  std::lock_guard<std::mutex> hold(watch->lock);
  if (watch->generation == watch->taken) return false;
  *out = watch->published;
  watch->taken = watch->generation;
  return true;
}

void network_watch_follow(NetworkWatch* watch, const char* adapter_id) {
  std::lock_guard<std::mutex> hold(watch->lock);
  if (strncmp(watch->wanted_id, adapter_id, sizeof watch->wanted_id) == 0) return;
  const size_t len = strnlen(adapter_id, sizeof watch->wanted_id - 1);
  memcpy(watch->wanted_id, adapter_id, len);
  watch->wanted_id[len] = '\0';
  watch->follow_changed.store(1);
  if (watch->wake) signal_raise(watch->wake);
}

void network_watch_allow(NetworkWatch* watch) {
  watch->allow_asked.store(1);
  if (watch->wake) signal_raise(watch->wake);
}

void network_watch_stop(NetworkWatch* watch) {
  if (!watch) return;
  network_change_stop(watch->change);
  watch->stop.store(1);
  if (watch->wake) signal_raise(watch->wake);
  for (int waited = 0; watch->finished.load() == 0 && waited < watch->settings.stop_wait_ms; waited += POLL_MS)
    sleep_ms(POLL_MS);
  if (watch->finished.load() == 0) return;  // stuck in the system: the process's end takes it
  thread_join(watch->thread);
  signal_destroy(watch->wake);
  delete watch;
}

bool network_watch_sync(NetworkWatch* watch, NetworkSnapshot* scratch, NetworkStatus* status, char* url_buffer,
                        int port) {
  const bool taken = network_watch_take(watch, scratch);
  if (taken) {
    if (scratch->adapter_count >= 0)
      network_status_take_adapters(status, scratch->adapters, scratch->adapter_count, url_buffer, port);
    network_status_take_firewall(status, &scratch->firewall, scratch->firewall_adapter_id);
  }
  network_watch_follow(watch, network_status_adapter_id(status));
  if (status->allow_asked) {
    status->allow_asked = 0;
    network_watch_allow(watch);
  }
  return taken;
}
