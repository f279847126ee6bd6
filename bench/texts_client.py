"""Loopback clients for bench/texts, one measurement per call, printing its table rows.

  page LABEL PORT MARK REQUESTS LIMIT STREAMS...  GET / from the second address REQUESTS times,
                                                  each within LIMIT s, while STREAMS phones hold
                                                  the event stream open, reopening it as
                                                  EventSource does when the server closes it (one
                                                  row per count); the page must hold MARK
  arrival LABEL PORT KEY TEXTS LIMIT STREAMS FEED STREAMS phones hold the event stream open;
                                                  TEXTS rounds, one after another, of a text POSTed
                                                  to the keyed page's /r/KEY/text (its answer
                                                  timed) and a text for the phones written to FEED
                                                  (bench/upload_server's input, standing for the
                                                  window's SEND), timed until every stream has it
                                                  (at most LIMIT s each)

Phones are 127.0.0.2 ... 127.0.0.31 (bench/crowd's), the second address 127.0.0.50, the keyed
page's sender 127.0.0.60. The phones' streams are read all the time by a thread of their own, as a
browser reads them. Every loop is bounded in count and every wait has a deadline."""
import base64
import os
import selectors
import socket
import statistics
import sys
import threading
import time

from crowd_client import (FIRST_PHONE, MAX_TURNS, PHONE_ADDRESS, SECOND_ADDRESS, SERVER, fetch_page, format_seconds,
                          open_from, raise_descriptor_limit, recover)

SENDER_ADDRESS = "127.0.0.60"
TABLE = 32  # FerryLink's connection table (CONNECTION_LIMIT): past it, a newcomer takes a stream's slot
RETRY_S = 3  # the stream's "retry:", after which EventSource opens a closed stream again
MAX_REOPENS = 100000
STREAM_OPEN_LIMIT_S = 30
SPACING_S = 0.05  # between the second address's requests
RECV_SIZE = 65536


class Streams:
    """`count` phones holding GET /events open, read by a thread until stop(). A stream the server
    closes is opened again RETRY_S later, as EventSource does. For each phone, the texts it received
    and when (perf_counter); how many streams the server closed."""

    def __init__(self, port, count):
        raise_descriptor_limit(count + 64)
        self.port = port
        self.selector = selectors.DefaultSelector()
        self.socks = [None] * count
        self.buffers = [b""] * count
        self.heads = [None] * count
        self.arrived = [{} for _ in range(count)]  # text: seconds
        self.closed = 0
        self.reopen_at = {}  # phone: when its stream opens again
        self.stopping = threading.Event()
        for i in range(count):
            self._open(i)
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _open(self, i):
        self.socks[i] = open_from(PHONE_ADDRESS % (FIRST_PHONE + i), self.port)
        self.buffers[i], self.heads[i] = b"", None
        self.selector.register(self.socks[i], selectors.EVENT_WRITE, i)

    def _run(self):
        for _ in range(MAX_TURNS):
            if self.stopping.is_set():
                return
            now = time.perf_counter()
            for i, when in list(self.reopen_at.items()):
                if now >= when and self.closed < MAX_REOPENS:
                    del self.reopen_at[i]
                    self._open(i)
            if not self.selector.get_map():
                time.sleep(0.1)
                continue
            for key, events in self.selector.select(0.1):
                i = key.data
                if events & selectors.EVENT_WRITE:
                    try:
                        key.fileobj.sendall(("GET /events HTTP/1.1\r\nHost: %s\r\n\r\n" % SERVER).encode())
                    except OSError:
                        self._close(i)
                        continue
                    self.selector.modify(key.fileobj, selectors.EVENT_READ, i)
                    continue
                try:
                    data = key.fileobj.recv(RECV_SIZE)
                except BlockingIOError:
                    continue
                except OSError:
                    data = b""
                if not data:
                    self._close(i)
                    continue
                self._take(i, data, time.perf_counter())

    def _take(self, i, data, now):
        self.buffers[i] += data
        if self.heads[i] is None:
            head, found, rest = self.buffers[i].partition(b"\r\n\r\n")
            if not found:
                return
            self.heads[i], self.buffers[i] = head, rest
        *blocks, self.buffers[i] = self.buffers[i].split(b"\n\n")
        for block in blocks:
            for line in block.split(b"\n"):
                if line.startswith(b"data: "):
                    text = base64.b64decode(line[6:]).decode("utf-8", "replace")
                    self.arrived[i].setdefault(text, now)

    def _close(self, i):
        self.closed += 1
        self.selector.unregister(self.socks[i])
        self.socks[i].close()
        self.socks[i] = None
        self.reopen_at[i] = time.perf_counter() + RETRY_S

    def holding(self):
        """How many phones hold a stream the server answered: a 200 of type text/event-stream."""
        return sum(1 for i, h in enumerate(self.heads) if self.socks[i] is not None and h is not None
                   and h.startswith(b"HTTP/1.1 200") and b"text/event-stream" in h.lower())

    def opened(self, limit):
        """How many phones hold a stream once all do, or the table's share of them do and a second
        has passed, or `limit` s have."""
        start = time.perf_counter()
        while time.perf_counter() < start + limit:
            held = self.holding()
            if held == len(self.socks) or (held >= min(len(self.socks), TABLE) and time.perf_counter() > start + 1):
                break
            time.sleep(0.05)
        return self.holding()

    def stop(self):
        self.stopping.set()
        self.thread.join(10)
        for s in self.socks:
            if s is not None:
                s.close()
        self.selector.close()


def page(label, port, mark, requests, limit, counts):
    for count in counts:
        if not recover(label, port, mark):
            return
        streams = Streams(port, count) if count else None
        held = streams.opened(STREAM_OPEN_LIMIT_S) if streams else 0
        times, failed = [], []
        for _ in range(requests):
            began = time.perf_counter()
            seconds, status, _ = fetch_page(port, SECOND_ADDRESS, began + limit)
            if status == "ok":
                times.append(seconds)
            else:
                failed.append(status)
            time.sleep(max(began + SPACING_S - time.perf_counter(), 0))
        closed = streams.closed if streams else 0
        if streams:
            streams.stop()
        asked = "%d/%d" % (held, count)
        if not times:
            print("  %-8s %-8s no page answered (%s)" % (label, asked, failed[0]))
            continue
        p95 = statistics.quantiles(times, n=20, method="inclusive")[18] if len(times) > 1 else times[0]
        print("  %-8s %-8s %-10s %-10s %-10s %-10s %s" % (
            label, asked, format_seconds(statistics.median(times)), format_seconds(p95), format_seconds(max(times)),
            "%d/%d" % (sum(1 for t in times if t <= 0.2), requests), closed))
        sys.stdout.flush()


def post_text(port, key, text, deadline):
    """The keyed page's POST of one text: (seconds until the answer's status line, that line)."""
    body = text.encode("utf-8")
    began = time.perf_counter()
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((SENDER_ADDRESS, 0))
        s.settimeout(max(deadline - began, 0.001))
        s.connect((SERVER, port))
        s.sendall(("POST /r/%s/text HTTP/1.1\r\nHost: %s\r\nContent-Length: %d\r\n\r\n" % (key, SERVER, len(body)))
                  .encode() + body)
        answer = b""
        for _ in range(MAX_TURNS):
            data = s.recv(RECV_SIZE)
            answer += data
            if not data or b"\r\n" in answer:
                break
    return time.perf_counter() - began, answer.split(b"\r\n", 1)[0].decode("latin-1")


def arrival(label, port, key, texts, limit, count, feed):
    """Each round: a text from the keyed page (its answer timed), then one for the phones put
    through `feed`, the FIFO that bench/upload_server reads the window's texts from, timed until
    every stream has it."""
    if not recover(label, port, ""):
        return
    try:
        fd = os.open(feed, os.O_WRONLY | os.O_NONBLOCK)  # fails at once when the server has gone
    except OSError as e:
        print("  %-8s no server reads %s: %s" % (label, feed, e))
        return
    streams = Streams(port, count)
    try:
        if streams.opened(STREAM_OPEN_LIMIT_S) < count:
            print("  %-8s %d of %d streams opened, %d closed" % (label, streams.holding(), count, streams.closed))
            return
        posts, lasts, firsts, answers = [], [], [], set()
        for n in range(texts):
            seconds, status = post_text(port, key, "from the phone %d %d ñ😀" % (os.getpid(), n), time.perf_counter()
                                        + limit)
            posts.append(seconds)
            answers.add(status)
            text = "for the phones %d %d ñ😀" % (os.getpid(), n)
            began = time.perf_counter()
            os.write(fd, (text + "\n").encode("utf-8"))
            deadline = began + limit
            while time.perf_counter() < deadline and not all(text in a for a in streams.arrived):
                time.sleep(0.0005)
            got = [a[text] - began for a in streams.arrived if text in a]
            if len(got) < count:
                print("  %-8s text %d reached %d of %d streams within %s" % (label, n, len(got), count,
                                                                               format_seconds(limit)))
                return
            lasts.append(max(got))
            firsts.append(min(got))
        print("  %-8s %-8d %-6d %-22s %-10s %-10s %-12s %d" % (
            label, count, texts, "%s (%s)" % (format_seconds(statistics.median(posts)),
                                              ", ".join(sorted(a[9:12] for a in answers))),
            format_seconds(statistics.median(firsts)), format_seconds(statistics.median(lasts)),
            format_seconds(max(lasts)), streams.closed))
        sys.stdout.flush()
    finally:
        streams.stop()
        os.write(fd, b"\n")  # the reader's end
        os.close(fd)


def main(argv):
    kind = argv[1] if len(argv) > 1 else ""
    if kind == "page":
        page(argv[2], int(argv[3]), argv[4], int(argv[5]), float(argv[6]), [int(c) for c in argv[7:]])
    elif kind == "arrival":
        arrival(argv[2], int(argv[3]), argv[4], int(argv[5]), float(argv[6]), int(argv[7]), argv[8])
    else:
        sys.exit("usage: see the top of %s" % argv[0])


if __name__ == "__main__":
    main(sys.argv)
