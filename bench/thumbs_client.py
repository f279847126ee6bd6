#!/usr/bin/env python3
"""A phone that loads the page and then every thumbnail at an edge (its "?w=", as a screen of that
density asks), asking again 100 ms after each 503, while another asks for "/" every 50 ms: the
time for the page and all thumbnails, their JPEGs' sizes (what the server keeps of them), and the
latency of "/" meanwhile; and first, for comparison, the latency of "/" for 5 s with no
thumbnail being made. Loopback only; every loop is bounded."""
import socket
import statistics
import sys
import threading
import time

PORT, COUNT = int(sys.argv[1]), int(sys.argv[2])
EDGE = int(sys.argv[3]) if len(sys.argv) > 3 else 96
LIMIT_S = 600  # the whole run gives up after this


def get(path):
    with socket.create_connection(("127.0.0.1", PORT), timeout=30) as s:
        s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % path).encode())
        chunks = []
        for _ in range(10000):
            data = s.recv(65536)
            if not data:
                break
            chunks.append(data)
    return b"".join(chunks)


done = threading.Event()
page_times = []


def page_watcher():
    while not done.is_set() and len(page_times) < 100000:
        start = time.monotonic()
        get("/")
        page_times.append(time.monotonic() - start)
        time.sleep(0.05)


def summary(times):
    times = sorted(times)
    return "%d, median %.0f ms, slowest %.0f ms, %d over 200 ms" % (
        len(times), statistics.median(times) * 1000, times[-1] * 1000, sum(t > 0.2 for t in times))


quiet = []
quiet_end = time.monotonic() + 5
while time.monotonic() < quiet_end:
    t0 = time.monotonic()
    get("/")
    quiet.append(time.monotonic() - t0)
    time.sleep(0.05)

start = time.monotonic()
page = get("/")
page_s = time.monotonic() - start
assert b"/thumb/%d'" % (COUNT - 1) in page, "the page offers no thumbnails"
watcher = threading.Thread(target=page_watcher)
watcher.start()
ready, sizes, asked = {}, {}, 0
try:
    while len(ready) < COUNT and time.monotonic() - start < LIMIT_S:
        for i in range(COUNT):
            if i in ready:
                continue
            answer = get("/thumb/%d?w=%d" % (i, EDGE))
            asked += 1
            if answer.startswith(b"HTTP/1.1 200"):
                ready[i] = time.monotonic() - start
                sizes[i] = len(answer) - answer.index(b"\r\n\r\n") - 4
            elif not answer.startswith(b"HTTP/1.1 503"):
                raise SystemExit("thumbnail %d: %r" % (i, answer[:40]))
        time.sleep(0.1)
finally:
    done.set()
    watcher.join()
if len(ready) < COUNT:
    raise SystemExit("only %d thumbnails within %d s" % (len(ready), LIMIT_S))
print("  %d px: page %.0f ms; all %d thumbnails after %.1f s (first %.2f s, %.2f s each after it; %d requests)"
      % (EDGE, page_s * 1000, COUNT, max(ready.values()), min(ready.values()),
         (max(ready.values()) - min(ready.values())) / (COUNT - 1), asked))
print("    JPEGs: %.0f kB in all, median %.1f kB, largest %.1f kB" % (
    sum(sizes.values()) / 1000, statistics.median(sizes.values()) / 1000, max(sizes.values()) / 1000))
print("    GET / while they were made: %s" % summary(page_times))
print("    GET / before, nothing made: %s" % summary(quiet))
