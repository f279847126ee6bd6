"""Loopback clients for bench/concurrent, one measurement per call, printing its table rows.

  pages LABEL PORT DOWNLOAD_PATH REQUESTS LIMIT   GET / latency with 0, 1 and 4 downloads running
  silent LABEL PORT COUNT LIMIT                   GET / behind COUNT connections that send nothing
  downloads LABEL PORT PATH ROUNDS LIMIT          1, 2 and 4 downloads of PATH at once, medians

Every wait has a deadline: a server that holds a request past LIMIT seconds is reported as
holding it, and the measurement moves on. Before each measurement the server must answer a
page within a minute, so that each starts on an idle server and a stuck one is not waited on."""
import socket
import statistics
import sys
import threading
import time

HOST = "127.0.0.1"
BUFFER_SIZE = 1 << 20
POLL_S = 0.5  # how often a blocked reader looks at its deadline
MAX_READS = 1 << 24  # bounds every read loop; deadlines end them long before
MAX_RECONNECTS = 10000
RECOVER_LIMIT_S = 60
DOWNLOAD_COUNTS = (1, 2, 4)
BACKGROUND_COUNTS = (0, 1, 4)
FIRST_BYTES_LIMIT_S = 5  # how long the background downloads get to start flowing


def request(path):
    return ("GET %s HTTP/1.1\r\nHost: %s\r\n\r\n" % (path, HOST)).encode()


def fetch_page(port, deadline):
    """(seconds from connect to the server's close, "ok" | "held" | "error") for one GET /."""
    start = time.perf_counter()
    head = b""
    try:
        with socket.create_connection((HOST, port), timeout=max(deadline - start, 0.001)) as s:
            s.sendall(request("/"))
            for _ in range(MAX_READS):
                s.settimeout(max(deadline - time.perf_counter(), 0.001))
                data = s.recv(65536)
                if not data:
                    break
                if len(head) < 16:
                    head += data
    except socket.timeout:
        return time.perf_counter() - start, "held"
    except OSError:
        return time.perf_counter() - start, "error"
    return time.perf_counter() - start, "ok" if head.startswith(b"HTTP/1.1 200") else "error"


def recover(label, port):
    """Waits until the server answers a page, so that a measurement starts on an idle server.
    False, said on the table, if it does not: the rest of this call's measurements are skipped."""
    seconds, status = fetch_page(port, time.perf_counter() + RECOVER_LIMIT_S)
    if status != "ok":
        print("  %-7s the server answered no page within %d s: the rest skipped" % (label, RECOVER_LIMIT_S))
    return status == "ok"


def content_length(head):
    for line in head.split(b"\r\n"):
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return int(value)
    return -1


def read_download(s, deadline, stop, progress, slot):
    """Reads one answer, discarding it, until the server closes, the deadline or stop.
    Adds the bytes read to progress[slot]; returns (body bytes, whether the body came whole)."""
    buf = bytearray(BUFFER_SIZE)
    head = b""
    header_size = None
    got = 0
    s.settimeout(POLL_S)
    for _ in range(MAX_READS):
        if stop.is_set() or time.perf_counter() >= deadline:
            break
        try:
            n = s.recv_into(buf)
        except socket.timeout:
            continue
        if n == 0:
            break
        got += n
        progress[slot] += n
        if header_size is None and len(head) < 65536:
            head += bytes(buf[: min(n, 65536)])
            end = head.find(b"\r\n\r\n")
            if end >= 0:
                header_size = end + 4
    if header_size is None:
        return 0, False
    body = got - header_size
    return body, body == content_length(head[:header_size])


def keep_downloading(port, path, stop, deadline, progress, slot):
    """Downloads path again and again until stop or the deadline: a download that never ends."""
    for _ in range(MAX_RECONNECTS):
        if stop.is_set() or time.perf_counter() >= deadline:
            return
        try:
            with socket.create_connection((HOST, port), timeout=POLL_S) as s:
                s.sendall(request(path))
                read_download(s, deadline, stop, progress, slot)
        except OSError:
            stop.wait(POLL_S / 10)  # refused or reset: try again shortly


def format_seconds(seconds):
    if seconds < 0.01:
        return "%.2f ms" % (seconds * 1000)
    if seconds < 1:
        return "%.1f ms" % (seconds * 1000)
    return "%.2f s" % seconds


def measure_pages(port, path, background, requests, limit):
    """Page latencies while `background` never-ending downloads run; returns the row's fields."""
    stop = threading.Event()
    progress = [0] * background
    phase_deadline = time.perf_counter() + FIRST_BYTES_LIMIT_S + requests * limit
    threads = [
        threading.Thread(target=keep_downloading, args=(port, path, stop, phase_deadline, progress, i))
        for i in range(background)
    ]
    for t in threads:
        t.start()
    if background:
        wait_until = time.perf_counter() + FIRST_BYTES_LIMIT_S
        while sum(progress) == 0 and time.perf_counter() < wait_until:
            time.sleep(0.01)
        time.sleep(0.2)  # the others get their turn to start, where the server allows it
    before = list(progress)
    times, status = [], "ok"
    for _ in range(requests):
        seconds, status = fetch_page(port, min(time.perf_counter() + limit, phase_deadline))
        if status != "ok":
            break
        times.append(seconds)
    flowing = sum(1 for i in range(background) if progress[i] > before[i])
    stop.set()
    for t in threads:
        t.join(POLL_S * 4)
    return times, status, flowing


def pages(label, port, path, requests, limit):
    for background in BACKGROUND_COUNTS:
        if not recover(label, port):
            return
        times, status, flowing = measure_pages(port, path, background, requests, limit)
        if times:
            median = format_seconds(statistics.median(times))
            p95 = format_seconds(statistics.quantiles(times, n=20, method="inclusive")[18]) if len(times) > 1 else "-"
        else:
            median = p95 = "held" if status == "held" else "error"
        answered = "%d/%d" % (len(times), requests) + ("" if status == "ok" else " (%s)" % status)
        running = "%d/%d" % (flowing, background) if background else "-"
        print("  %-7s %-10d %-10s %-10s %-16s %s" % (label, background, median, p95, answered, running))
        sys.stdout.flush()


def silent(label, port, count, limit):
    if not recover(label, port):
        return
    quiet = []
    try:
        for _ in range(count):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            quiet.append(s)
            s.setblocking(False)
            s.connect_ex((HOST, port))  # completes whenever the server's queue takes it
        time.sleep(0.3)
        connected = 0
        for s in quiet:
            try:
                s.getpeername()
                connected += 1
            except OSError:
                pass
        seconds, status = fetch_page(port, time.perf_counter() + limit)
    finally:
        for s in quiet:
            s.close()
    answer = format_seconds(seconds) if status == "ok" else "%s (over %d s)" % (status, limit)
    print("  %-7s %-22s %s" % (label, "%d/%d" % (connected, count), answer))
    sys.stdout.flush()


def download_once(port, path, start_line, deadline, result):
    never = threading.Event()
    start_line.wait()
    start = time.perf_counter()
    body, whole = 0, False
    try:
        with socket.create_connection((HOST, port), timeout=max(deadline - start, 0.001)) as s:
            s.sendall(request(path))
            body, whole = read_download(s, deadline, never, [0], 0)
    except OSError:
        pass
    result.update(start=start, end=time.perf_counter(), body=body, whole=whole)


def simultaneous(port, path, count, limit):
    """(aggregate bytes/s, per-connection bytes/s list, every download whole) of count at once."""
    start_line = threading.Barrier(count + 1)
    results = [{} for _ in range(count)]
    deadline = time.perf_counter() + limit
    threads = [
        threading.Thread(target=download_once, args=(port, path, start_line, deadline, r)) for r in results
    ]
    for t in threads:
        t.start()
    start_line.wait()
    began = time.perf_counter()
    for t in threads:
        t.join(limit + POLL_S * 8)
    if any(not r for r in results):
        return 0.0, [0.0], False
    finished = max(r["end"] for r in results)
    aggregate = sum(r["body"] for r in results) / max(finished - began, 1e-9)
    each = [r["body"] / max(r["end"] - r["start"], 1e-9) for r in results]
    return aggregate, each, all(r["whole"] for r in results)


def downloads(label, port, path, rounds, limit):
    # Rounds interleave the counts, so that a busy spell on the machine touches every count alike.
    runs = {count: [] for count in DOWNLOAD_COUNTS}
    for _ in range(rounds):
        for count in DOWNLOAD_COUNTS:
            if not recover(label, port):
                return
            runs[count].append(simultaneous(port, path, count, limit))
            if not runs[count][-1][2]:
                break  # cut short: the server is held elsewhere, more would only wait too
        if not all(run[2] for count in runs for run in runs[count]):
            break
    one = 0.0
    for count in DOWNLOAD_COUNTS:
        if not runs[count]:
            continue
        middle = sorted(runs[count], key=lambda run: run[0])[len(runs[count]) // 2]
        aggregate, each, _ = middle
        if count == 1:
            one = aggregate
        per = "%.0f" % (each[0] / 1e6) if count == 1 else "%.0f-%.0f" % (min(each) / 1e6, max(each) / 1e6)
        note = "" if all(run[2] for run in runs[count]) else "  (cut short: not all whole within %d s)" % limit
        print("  %-7s %-8d %-14s %-20s %.2f%s" % (
            label, count, "%.0f MB/s" % (aggregate / 1e6), per + " MB/s", aggregate / max(one, 1e-9), note))
    sys.stdout.flush()


def main(argv):
    kind, label, port = argv[1], argv[2], int(argv[3])
    if kind == "pages":
        pages(label, port, argv[4], int(argv[5]), float(argv[6]))
    elif kind == "silent":
        silent(label, port, int(argv[4]), float(argv[5]))
    elif kind == "downloads":
        downloads(label, port, argv[4], int(argv[5]), float(argv[6]))
    else:
        sys.exit("usage: see the top of %s" % argv[0])


if __name__ == "__main__":
    main(sys.argv)
