"""Loopback clients for bench/crowd, one measurement per call, printing its table rows.

  crowd ROUNDS LIMIT FILE LABEL=PORT...   30 phones at once (GET /, then the page's first link,
                                          FILE), quiet and beside a stranger at 1, 3 and 30
                                          addresses; every page names FILE; the first LABEL is
                                          the base of the ratios
  latency LABEL PORT MARK ATTACK TARGET REQUESTS LIMIT [ADDRESSES]
                                          GET / from a second address while an attacker at
                                          ADDRESSES addresses (1 unless given) attacks: none |
                                          silent | downloads | requests | uploads | readers |
                                          fastreaders; the page must hold MARK (none when empty)
  resets LABEL PORT MARK COUNT LIMIT      COUNT connections reset (SO_LINGER 0) before they send a
                                          byte, as fast as they open; then the time until a
                                          second address's GET / is answered (at most LIMIT s)

Phones are 127.0.0.2 ... 127.0.0.31, the second address 127.0.0.50, the stranger and the attacker
127.0.0.100 and up (127.0.0.100 ... 127.0.0.129 for 30 addresses). The attacker runs in a process
of its own, so that it does not take the phones' turn in this one. Every loop is bounded in count
and every wait has a deadline."""
import errno
import hashlib
import multiprocessing
import os
import re
import resource
import select
import selectors
import socket
import statistics
import struct
import sys
import time

from concurrent_client import format_seconds  # bench/concurrent's figures read the same

SERVER = "127.0.0.1"
PHONES = 30
PHONE_ADDRESS = "127.0.0.%d"  # % (2 + phone)
FIRST_PHONE = 2
SECOND_ADDRESS = "127.0.0.50"
STRANGER_ADDRESS = "127.0.0.%d"  # % (100 + address)
FIRST_STRANGER = 100
STRANGER_SPREADS = (1, 3, 30)  # the crowd's stranger: how many addresses its connections come from
STRANGER_CONNECTIONS = 1000
ATTACK_CONNECTIONS = 32
# Steady readers: one more download than the table holds, each read at its own pace, evenly from
# the slowest to the fastest of its attack (bytes a second): a phone over Wi-Fi, and the pace at
# which loopback's large socket buffers still show the server progress every second or two.
READER_CONNECTIONS = 33
READER_PACES = {"readers": (20000, 100000), "fastreaders": (200000, 500000)}
READER_TURN_S = 0.02
# Segments and a window as over a network link, rather than loopback's 64 KiB segments and
# megabytes of window.
READER_RECEIVE_BUFFER = 16384
NETWORK_SEGMENT = 1448
PAGE_CAPACITY = 1 << 18  # FerryLink's page is at most 128 KiB, head included
HEAD_ROOM = 1 << 16  # a download's head fits in this beside the file
RECV_SIZE = 1 << 20
MAX_TURNS = 1 << 24  # bounds every event loop; deadlines end them long before
MAX_REOPENS = 5000000
SETTLE_S = 3  # the attacker's connections are in place, and some already expired, before measuring
RECOVER_LIMIT_S = 60
ATTACKER_LIMIT_S = 600  # an attacker whose caller died still ends by itself
LATENCY_TARGET_S = 0.2
LINK = re.compile(rb"href=['\"](/dl/[0-9]+)['\"]")
UPLOAD_LENGTH = 1 << 20  # announced by each trickled upload, never sent

# What each attack sends and how often; requests spaced so that the measurement spans the server's
# limits that the attack meets (2 s for a request head, 20 s for a stalled send or a slow upload).
ATTACKS = {
    #            connections, seconds between bytes, spacing of the second address's requests
    "none": (0, None, 0.1),
    "silent": (STRANGER_CONNECTIONS, None, 0.5),
    "downloads": (ATTACK_CONNECTIONS, None, 1.2),
    "requests": (ATTACK_CONNECTIONS, 0.8, 0.5),
    "uploads": (ATTACK_CONNECTIONS, 15.0, 1.2),
    "readers": (READER_CONNECTIONS, None, 0.5),
    "fastreaders": (READER_CONNECTIONS, None, 0.5),
}


def request(path):
    return ("GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n" % (path, SERVER)).encode()


def raise_descriptor_limit(need):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < need:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(need, hard), hard))


def open_from(address, port, receive_buffer=None):
    """A non-blocking connection from `address` under way to the server."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if receive_buffer:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, NETWORK_SEGMENT)
    s.setblocking(False)
    s.bind((address, 0))
    s.connect_ex((SERVER, port))
    return s


def fetch_page(port, source, deadline, keep=16):
    """(seconds from connect to the server's close, "ok" | "held" | what went wrong, the answer's
    first `keep` bytes) for one GET /."""
    start = time.perf_counter()
    head = b""
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            s.bind((source, 0))
            s.settimeout(max(deadline - start, 0.001))
            s.connect((SERVER, port))
            s.sendall(request("/"))
            for _ in range(MAX_TURNS):
                s.settimeout(max(deadline - time.perf_counter(), 0.001))
                data = s.recv(65536)
                if not data:
                    break
                if len(head) < keep:
                    head += data[: keep - len(head)]
    except socket.timeout:
        return time.perf_counter() - start, "held", head
    except OSError as e:
        reason = errno.errorcode.get(e.errno, "error") if e.errno else "error"
        return time.perf_counter() - start, reason, head
    seconds = time.perf_counter() - start
    if head.startswith(b"HTTP/1.1 200"):
        return seconds, "ok", head
    return seconds, "answer %s" % (head[9:12].decode("latin-1") if head else "none"), head


def recover(label, port, mark):
    """Waits until the server answers a page, so that a measurement starts on a server at rest.
    The page must hold `mark` (when not empty): other copies of FerryLink run on this machine,
    and one may have taken the port of ours if ours has ended."""
    _, status, page = fetch_page(port, SECOND_ADDRESS, time.perf_counter() + RECOVER_LIMIT_S, PAGE_CAPACITY)
    if status != "ok":
        print("  %-7s the server answered no page within %d s: the rest skipped" % (label, RECOVER_LIMIT_S))
    elif mark.encode() not in page:
        print("  %-7s port %d is no longer the server this run started: the rest skipped" % (label, port))
    sys.stdout.flush()
    time.sleep(0.5)  # what the last measurement left lingering closes
    return status == "ok" and mark.encode() in page


# ---- the attacker (also the crowd's stranger), in a process of its own ----

ATTACK_CLOSED = select.POLLHUP | select.POLLERR | select.POLLRDHUP


class Slot:
    def __init__(self):
        self.sock = None
        self.connected = False
        self.pending = b""  # what goes out as soon as the connection is made
        self.trickle = b""  # what goes out a byte at a time after that
        self.trickled = 0  # of it so far
        self.next_byte_at = 0.0
        self.reading_since = 0.0  # a steady reader's: when its request was out
        self.read = 0  # of its answer so far


def attack_bytes(mode, slot_index, target):
    """(sent at once, sent a byte at a time) for one of the attacker's connections."""
    if mode == "downloads" or mode in READER_PACES:
        return request(target), b""
    if mode == "requests":
        return b"", request(target)
    if mode == "uploads":
        head = "PUT %strickle-%d.bin HTTP/1.1\r\nHost: %s\r\nContent-Length: %d\r\n\r\n" % (
            target, slot_index, SERVER, UPLOAD_LENGTH)
        return head.encode(), b"\0" * UPLOAD_LENGTH
    return b"", b""


def reader_rate(mode, i, count):
    """Bytes a second the steady reader `i` of `count` takes: evenly from the slowest to the fastest."""
    slowest, fastest = READER_PACES[mode]
    return slowest + (fastest - slowest) * i // max(count - 1, 1)


def attack(port, mode, target, stop, reopened, cpu_seconds, addresses):
    """Keeps the mode's connections open, spread over `addresses` addresses from
    STRANGER_ADDRESS's first, each reopened as soon as the server
    closes or refuses it, until `stop` or ATTACKER_LIMIT_S. A download watches only for the end
    of its connection (a steady reader reads its answer at its pace besides); the others also for
    anything the server says."""
    count, byte_every, _ = ATTACKS[mode]
    raise_descriptor_limit(count + 64)
    reading = mode in READER_PACES
    closed_mask = ATTACK_CLOSED if mode == "downloads" or reading else ATTACK_CLOSED | select.POLLIN
    poller = select.poll()
    slots = [Slot() for _ in range(count)]
    by_fd = {}
    reopens = 0

    def open_slot(i):
        slot = slots[i]
        slot.sock = open_from(STRANGER_ADDRESS % (FIRST_STRANGER + i % addresses), port,
                              READER_RECEIVE_BUFFER if reading else None)
        slot.connected = False
        slot.pending, slot.trickle = attack_bytes(mode, i, target)
        slot.trickled = 0
        by_fd[slot.sock.fileno()] = i
        poller.register(slot.sock, closed_mask | select.POLLOUT)

    def close_slot(i):
        slot = slots[i]
        del by_fd[slot.sock.fileno()]
        poller.unregister(slot.sock)
        slot.sock.close()

    def send_some(i, data):
        """Sends what it can of data; the rest, or None when the connection failed."""
        try:
            return data[slots[i].sock.send(data):] if data else data
        except OSError:
            return None

    for i in range(count):
        open_slot(i)
    end_at = time.monotonic() + ATTACKER_LIMIT_S
    for _ in range(MAX_TURNS):
        now = time.monotonic()
        if stop.is_set() or now >= end_at or reopens >= MAX_REOPENS:
            break
        for fd, events in poller.poll(READER_TURN_S * 1000 if reading else 100):
            i = by_fd.get(fd)
            if i is None:
                continue
            slot = slots[i]
            failed = bool(events & closed_mask)
            if not failed and events & select.POLLOUT:
                if not slot.connected:
                    slot.connected = True
                    slot.next_byte_at = now + (byte_every or 0)
                slot.pending = send_some(i, slot.pending)
                failed = slot.pending is None
                if not failed and not slot.pending:
                    poller.modify(slot.sock, closed_mask)
                    slot.reading_since = now
                    slot.read = 0
            if failed:
                close_slot(i)
                open_slot(i)
                reopens += 1
        if reading:
            reopens += read_steadily(mode, slots, count, open_slot, close_slot)
            continue
        if byte_every is None:
            continue
        now = time.monotonic()
        for i, slot in enumerate(slots):
            due = slot.connected and not slot.pending and now >= slot.next_byte_at
            if due and slot.trickled < len(slot.trickle):
                rest = send_some(i, slot.trickle[slot.trickled:slot.trickled + 1])
                if rest is None:
                    close_slot(i)
                    open_slot(i)
                    reopens += 1
                    continue
                slot.trickled += 1 - len(rest)
                slot.next_byte_at = now + byte_every
    for i in range(count):
        slots[i].sock.close()
    reopened.value = reopens
    times = os.times()
    cpu_seconds.value = times.user + times.system


def read_steadily(mode, slots, count, open_slot, close_slot):
    """Each steady reader whose request is out reads what its pace allows since then; one the
    server closed is reopened. How many were reopened."""
    reopens = 0
    now = time.monotonic()
    for i, slot in enumerate(slots):
        if not slot.connected or slot.pending:
            continue
        allowed = int(reader_rate(mode, i, count) * (now - slot.reading_since)) - slot.read
        if allowed <= 0:
            continue
        try:
            data = slot.sock.recv(min(allowed, RECV_SIZE))
        except BlockingIOError:
            continue
        except OSError:
            data = b""
        if data:
            slot.read += len(data)
            continue
        close_slot(i)
        open_slot(i)
        reopens += 1
    return reopens


def start_attacker(port, mode, target, addresses=1):
    # A fresh interpreter: a forked one would share the phones' buffers, and every page a phone then
    # writes would be copied first, on the phones' clock.
    context = multiprocessing.get_context("spawn")
    stop = context.Event()
    reopened = context.Value("q", 0)
    cpu = context.Value("d", 0.0)
    process = context.Process(target=attack, args=(port, mode, target, stop, reopened, cpu, addresses), daemon=True)
    process.start()
    return process, stop, reopened, cpu


def stop_attacker(attacker):
    """(connections the server closed or refused, attacker's CPU seconds)."""
    process, stop, reopened, cpu = attacker
    stop.set()
    process.join(10)
    if process.is_alive():
        process.terminate()
        process.join(5)
    return reopened.value, cpu.value


# ---- the crowd ----


class Phone:
    def __init__(self, index, buffer):
        self.address = PHONE_ADDRESS % (FIRST_PHONE + index)
        self.buffer = buffer  # the download lands here whole, to be checked after the clock stops
        self.sock = None
        self.out = b""
        self.got = 0
        self.page = b""
        self.link = None
        self.done_at = None
        self.failure = None


def phone_connect(phone, port, selector, path):
    phone.sock = open_from(phone.address, port)
    phone.out = request(path)
    phone.got = 0
    selector.register(phone.sock, selectors.EVENT_WRITE, phone)


def phone_fail(phone, selector, why):
    phone.failure = why
    selector.unregister(phone.sock)
    phone.sock.close()


def phone_writable(phone, selector):
    err = phone.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
    if err:
        phone_fail(phone, selector, "connect: %s" % os.strerror(err))
        return
    try:
        phone.out = phone.out[phone.sock.send(phone.out):]
    except OSError as e:
        phone_fail(phone, selector, "send: %s" % e)
        return
    if not phone.out:
        selector.modify(phone.sock, selectors.EVENT_READ, phone)


def phone_readable(phone, port, selector, now):
    """The page is read into `page`, then the file into `buffer`; each until the server closes."""
    try:
        if phone.link is None:
            data = phone.sock.recv(65536)
            n = len(data)
            phone.page += data[: max(PAGE_CAPACITY - len(phone.page), 0)]
        else:
            view = memoryview(phone.buffer)[phone.got:]
            if len(view) == 0:
                phone_fail(phone, selector, "longer than the file")
                return
            n = phone.sock.recv_into(view, min(len(view), RECV_SIZE))
            phone.got += n
    except BlockingIOError:
        return
    except OSError as e:
        phone_fail(phone, selector, "recv: %s" % e)
        return
    if n:
        return
    selector.unregister(phone.sock)
    phone.sock.close()
    if phone.link is not None:
        phone.done_at = now
        return
    found = LINK.search(phone.page) if phone.page.startswith(b"HTTP/1.1 200") else None
    if not found:
        phone.failure = "the page has no download link"
        return
    phone.link = found.group(1).decode()
    phone_connect(phone, port, selector, phone.link)


def download_is_the_file(phone, size, digest):
    body = memoryview(phone.buffer)[: phone.got]
    end = bytes(body[:HEAD_ROOM]).find(b"\r\n\r\n")
    if end < 0 or not bytes(body[:12]).startswith(b"HTTP/1.1 200"):
        return False
    head = bytes(body[:end]).lower()
    if ("\r\ncontent-length: %d" % size).encode() not in head:
        return False
    return phone.got - end - 4 == size and hashlib.sha256(body[end + 4:]).digest() == digest


def run_phones(port, buffers, limit):
    """Every phone at the same moment; (seconds to the end of each phone that ended, the phones)."""
    selector = selectors.DefaultSelector()
    phones = [Phone(i, buffers[i]) for i in range(PHONES)]
    start = time.perf_counter()
    deadline = start + limit
    for phone in phones:
        phone_connect(phone, port, selector, "/")
    for _ in range(MAX_TURNS):
        now = time.perf_counter()
        if now >= deadline or not selector.get_map():
            break
        for key, events in selector.select(min(0.5, deadline - now)):
            phone = key.data
            if events & selectors.EVENT_WRITE:
                phone_writable(phone, selector)
            elif events & selectors.EVENT_READ:
                phone_readable(phone, port, selector, time.perf_counter())
    for key in list(selector.get_map().values()):
        key.data.failure = "not done within %d s" % limit
        key.fileobj.close()
    selector.close()
    return [p.done_at - start for p in phones if p.done_at is not None], phones


def check_phones(phones, size, digest):
    """(how many downloads are the file byte for byte, what went wrong with the others)."""
    identical = sum(1 for p in phones if p.done_at is not None and download_is_the_file(p, size, digest))
    return identical, sorted({p.failure for p in phones if p.failure})


def spread_of(finished):
    """The slowest phone's time over the fastest's."""
    return max(finished) / max(min(finished), 1e-9)


def crowd(rounds, limit, path, servers):
    with open(path, "rb") as f:
        data = f.read()
    size, digest = len(data), hashlib.sha256(data).digest()
    del data
    raise_descriptor_limit(PHONES * 2 + 64)
    buffers = [bytearray(size + HEAD_ROOM) for _ in range(PHONES)]
    conditions = (0,) + STRANGER_SPREADS  # 0: quiet; else the stranger's addresses
    runs = {(label, stranger): [] for label, _ in servers for stranger in conditions}
    mark = os.path.basename(path)  # every server's page links the file by its name
    lost = set()
    for _ in range(rounds):
        # Rounds interleave servers and conditions, so that a busy spell on the machine touches all alike.
        for stranger in conditions:
            for label, port in servers:
                if label in lost:
                    continue
                if not recover(label, port, mark):
                    lost.add(label)
                    continue
                attacker = start_attacker(port, "silent", "/", stranger) if stranger else None
                if attacker:
                    time.sleep(SETTLE_S)
                finished, phones = run_phones(port, buffers, limit)
                reopened, cpu = stop_attacker(attacker) if attacker else (0, 0.0)
                identical, failures = check_phones(phones, size, digest)  # off the clock
                runs[(label, stranger)].append((finished, identical, failures, reopened, cpu))
                for why in failures:
                    print("  %-7s %s: %s" % (label, "stranger" if stranger else "quiet", why))
    # The round whose last phone ended at the median time stands for its server and condition.
    chosen = {}
    for key, rounds_run in runs.items():
        whole = [r for r in rounds_run if len(r[0]) == PHONES]
        if whole:
            chosen[key] = sorted(whole, key=lambda r: max(r[0]))[len(whole) // 2]
    base = servers[0][0]
    print("  %-7s %-10s %-10s %-9s %-16s %-10s %-14s %s" % (
        "server", "stranger", "last done", "/" + base, "slowest/fastest", "identical", "last/quiet",
        "stranger closed (CPU s)"))
    for stranger in conditions:
        for label, _ in servers:
            rounds_run = runs[(label, stranger)]
            strangers = "%d@%d" % (STRANGER_CONNECTIONS, stranger) if stranger else "-"
            identical = "%d/%d" % (sum(r[1] for r in rounds_run), PHONES * len(rounds_run))
            run = chosen.get((label, stranger))
            if not run:
                outcome = "not all" if rounds_run else "skipped"
                print("  %-7s %-10s %-10s %-9s %-16s %s" % (label, strangers, outcome, "-", "-", identical))
                continue
            last, spread = max(run[0]), spread_of(run[0])
            base_run = chosen.get((base, stranger))
            versus = "%.2f" % (last / max(base_run[0]) if base_run else float("nan"))
            quiet = chosen.get((label, 0))
            if stranger and quiet:
                against = "%.2f (%.2f)" % (last / max(quiet[0]), spread / spread_of(quiet[0]))
                closed = "%d (%.1f)" % (run[3], run[4])
            else:
                against = closed = "-"
            print("  %-7s %-10s %-10s %-9s %-16s %-10s %-14s %s" % (
                label, strangers, format_seconds(last), versus,
                "%.2f" % spread, identical, against, closed))
    sys.stdout.flush()


# ---- the second address's latency ----


def latency(label, port, mark, mode, target, requests, limit, addresses=1):
    if not recover(label, port, mark):
        return
    count, _, spacing = ATTACKS[mode]
    attacker = start_attacker(port, mode, target, addresses) if count else None
    if attacker:
        time.sleep(SETTLE_S)
    times, statuses = [], []
    for _ in range(requests):
        began = time.perf_counter()
        seconds, status, _ = fetch_page(port, SECOND_ADDRESS, began + limit)
        statuses.append(status)
        if status == "ok":
            times.append(seconds)
        time.sleep(max(began + spacing - time.perf_counter(), 0))
    reopened, cpu = stop_attacker(attacker) if attacker else (0, 0.0)
    failed = [s for s in statuses if s != "ok"]
    if "held" in failed:
        worst = "held (over %d s)" % limit
    elif failed:
        worst = "%s (%d)" % (failed[0], len(failed))
    else:
        worst = format_seconds(max(times))
    median = format_seconds(statistics.median(times)) if times else "-"
    within = sum(1 for t in times if t <= LATENCY_TARGET_S)
    print("  %-8s %-10s %-10s %-18s %-10s %s" % (
        label, mode if addresses == 1 else "%s@%d" % (mode, addresses), median, worst, "%d/%d" % (within, requests),
        "%d (%.1f)" % (reopened, cpu) if attacker else "-"))
    sys.stdout.flush()


# ---- connections reset in the backlog ----


def resets(label, port, mark, count, limit):
    """Opens and resets `count` connections from the stranger's address, as fast as they open, then
    times a second address's GET / from the last reset to the end of its answer."""
    if not recover(label, port, mark):
        return
    start = time.perf_counter()
    done = 0
    for _ in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.settimeout(5)
        try:
            s.bind((STRANGER_ADDRESS % FIRST_STRANGER, 0))
            s.connect((SERVER, port))
            done += 1
        except OSError:
            pass
        s.close()
    opened = time.perf_counter() - start
    seconds, status, _ = fetch_page(port, SECOND_ADDRESS, time.perf_counter() + limit)
    outcome = format_seconds(seconds) if status == "ok" else "%s (over %s)" % (status, format_seconds(seconds))
    print("  %-8s %-8d %-12s %s" % (label, done, format_seconds(opened), outcome))
    sys.stdout.flush()


def main(argv):
    kind = argv[1] if len(argv) > 1 else ""
    if kind == "crowd":
        servers = [(item.split("=")[0], int(item.split("=")[1])) for item in argv[5:]]
        crowd(int(argv[2]), float(argv[3]), argv[4], servers)
    elif kind == "latency":
        addresses = int(argv[9]) if len(argv) > 9 else 1
        latency(argv[2], int(argv[3]), argv[4], argv[5], argv[6], int(argv[7]), float(argv[8]), addresses)
    elif kind == "resets":
        resets(argv[2], int(argv[3]), argv[4], int(argv[5]), float(argv[6]))
    else:
        sys.exit("usage: see the top of %s" % argv[0])


if __name__ == "__main__":
    main(sys.argv)
