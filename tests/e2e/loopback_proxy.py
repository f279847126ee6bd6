"""A TCP relay on 127.0.0.1 between a browser and FerryLink, standing in for the network between
a phone and the computer: it records each connection's request and answer heads, can slow the
answers down as weak Wi-Fi would, and can cut a connection with a reset as a lost signal does.
One thread runs every connection; it stops by itself after LIFETIME seconds at the latest."""
import select
import socket
import struct
import threading
import time

LIFETIME = 600
TICK = 0.02  # s between looks at the clock and the commands when nothing moves
CHUNK = 65536
HEAD_LIMIT = 16384  # a head longer than this is kept cut short


def reset(sock):
    """Closes with a reset rather than an orderly end."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    sock.close()


class Link:
    """One relayed connection. The test reads request_head, answer_head, taken (answer bytes
    received from FerryLink) and down (those passed on to the browser) while the relay thread
    writes them."""

    def __init__(self, client, server, rate):
        self.client, self.server = client, server
        self.rate = rate  # answer bytes a second, or None for as fast as they come
        self.allowance = 0.0
        self.request_head = b""
        self.answer_head = b""
        self.taken = 0
        self.down = 0
        self.to_server, self.to_client = b"", b""
        self.client_done = self.server_done = False  # that side has ended its sending
        self.server_told = False  # the client's end is passed on
        self.closed = False
        self.cut_asked = False

    def request_text(self):
        return self.request_head.partition(b"\r\n\r\n")[0].decode("latin-1")

    def answer_text(self):
        return self.answer_head.partition(b"\r\n\r\n")[0].decode("latin-1")


def _grow_head(head, data):
    if b"\r\n\r\n" in head or len(head) >= HEAD_LIMIT:
        return head
    return (head + data)[:HEAD_LIMIT]


class Proxy:
    def __init__(self, target_port):
        self.target_port = target_port
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.listener.setblocking(False)
        self.port = self.listener.getsockname()[1]
        self.rate = None  # for connections opened from now on
        self.links = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def snapshot(self):
        with self.lock:
            return list(self.links)

    def cut(self, link, timeout=10):
        """Resets both sides of the link; returns once it is done."""
        link.cut_asked = True
        deadline = time.monotonic() + timeout
        while not link.closed and time.monotonic() < deadline:
            time.sleep(TICK)
        return link.closed

    def close(self):
        self.stopping.set()
        self.thread.join(timeout=10)

    def _accept(self):
        try:
            client, _ = self.listener.accept()
        except OSError:
            return
        server = socket.socket()
        if self.rate is not None:
            # A small window: FerryLink sends at the relay's pace instead of filling a deep buffer.
            server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
        server.settimeout(5)
        try:
            server.connect(("127.0.0.1", self.target_port))
        except OSError:
            server.close()
            reset(client)  # FerryLink is gone: the browser sees the connection fail
            return
        client.setblocking(False)
        server.setblocking(False)
        with self.lock:
            self.links.append(Link(client, server, self.rate))

    def _end(self, link, cut=False):
        for sock in (link.client, link.server):
            if cut:
                reset(sock)
            else:
                sock.close()
        link.closed = True

    def _pump(self, link, readable, writable):
        if link.cut_asked:
            self._end(link, cut=True)
            return
        if link.client in readable:
            try:
                data = link.client.recv(CHUNK)
            except OSError:  # a reset is passed on as a reset
                self._end(link, cut=True)
                return
            if data:
                link.request_head = _grow_head(link.request_head, data)
                link.to_server += data
            else:
                link.client_done = True
        if link.server in readable:
            want = CHUNK
            if link.rate is not None:
                want = min(CHUNK, int(link.allowance))
            try:
                data = link.server.recv(want)
            except OSError:
                self._end(link, cut=True)
                return
            if data:
                link.taken += len(data)
                link.answer_head = _grow_head(link.answer_head, data)
                link.to_client += data
                link.allowance -= len(data)
            else:
                link.server_done = True
        for sock, attr in ((link.server, "to_server"), (link.client, "to_client")):
            pending = getattr(link, attr)
            if pending and sock in writable:
                try:
                    sent = sock.send(pending)
                except OSError:
                    self._end(link, cut=True)
                    return
                if attr == "to_client":
                    link.down += sent
                setattr(link, attr, pending[sent:])
        # An end on one side is passed on once what came before it is delivered.
        if link.client_done and not link.to_server and not link.server_told:
            link.server_told = True
            try:
                link.server.shutdown(socket.SHUT_WR)
            except OSError:
                pass
        if link.server_done and not link.to_client:
            self._end(link)

    def _run(self):
        deadline = time.monotonic() + LIFETIME
        last = time.monotonic()
        while not self.stopping.is_set() and time.monotonic() < deadline:
            now = time.monotonic()
            live = [l for l in self.snapshot() if not l.closed]
            for link in live:
                if link.rate is not None:
                    link.allowance = min(link.allowance + (now - last) * link.rate, max(link.rate * TICK * 4, CHUNK))
            last = now
            reads, writes = [self.listener], []
            for link in live:
                if not link.client_done and len(link.to_server) < CHUNK:
                    reads.append(link.client)
                if not link.server_done and len(link.to_client) < CHUNK and (link.rate is None or link.allowance >= 1):
                    reads.append(link.server)
                if link.to_server:
                    writes.append(link.server)
                if link.to_client:
                    writes.append(link.client)
            readable, writable, _ = select.select(reads, writes, [], TICK)
            if self.listener in readable:
                self._accept()
            for link in live:
                self._pump(link, readable, writable)
        for link in self.snapshot():
            if not link.closed:
                self._end(link, cut=True)
        self.listener.close()
