"""What the end-to-end tests share: loopback HTTP, Windows paths for wine, and finding the port
a FerryLink run took (it says nothing itself)."""
import os
import socket
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOCS = os.path.join(ROOT, "docs")
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")
# The program binds the first free port of these: DEFAULT_PORT (core/session.h) and PORT_TRIES
# (server/listener.h) in its code, scripts/ports.sh for the shell scripts.
FIRST_PORT, PORT_TRIES = 9877, 100
# The window's client area: WINDOW_WIDTH and WINDOW_HEIGHT in ui/window_style.h.
WINDOW_WIDTH, WINDOW_HEIGHT = 320, 450
MAX_CHUNKS = 200000  # 64 KiB reads: bounds any answer at about 12 GiB


def _session_display():
    """Without DISPLAY, the X display that scripts/wine-session started for the tests."""
    prefix = os.environ.get("WINEPREFIX") or os.path.join(ROOT, ".deps", "wine")
    try:
        with open(os.path.join(prefix, "ferry-display"), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return
    for line in lines:
        if line.startswith("export DISPLAY="):
            os.environ["DISPLAY"] = line.split("=", 1)[1]


if not os.environ.get("DISPLAY"):
    _session_display()


def exchange(port, request, timeout=20, source=None):
    """Sends the request to 127.0.0.1:port, from the loopback address `source` when given (the
    server counts some things by address), and reads until the server closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout,
                                  source_address=(source, 0) if source else None) as s:
        s.sendall(request.encode("utf-8") if isinstance(request, str) else request)
        chunks = []
        for _ in range(MAX_CHUNKS):
            data = s.recv(65536)
            if not data:
                break
            chunks.append(data)
    return b"".join(chunks)


def get(port, path, headers="", timeout=20):
    return exchange(port, "GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % (path, headers), timeout)


def split(answer):
    """(head as text, body as bytes) of an answer."""
    head, _, body = answer.partition(b"\r\n\r\n")
    return head.decode("utf-8"), body


def windows_path(path):
    """How a program under wine is told a Unix path: on drive Z:, which wine maps to /. Anything
    else (a device name such as CON) is passed as it is."""
    return "Z:" + path.replace("/", "\\") if path.startswith("/") else path


def find_port(proc, marker, seconds=60, owned=None):
    """The port whose page names the marker file, while the process lives. A marker that other
    runs on the machine may serve too needs `owned(port)` as well: true only for this run."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and proc.poll() is None:
        for port in range(FIRST_PORT, FIRST_PORT + PORT_TRIES):
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                    pass
                if marker.encode() in get(port, "/", timeout=5) and (owned is None or owned(port)):
                    return port
            except OSError:
                continue
        time.sleep(0.2)
    return None


def start_program(program, paths, wine, lang=None, stdout=subprocess.PIPE, prefix=None):
    """FerryLink with files, LANG unset unless given; under wine with Windows paths, in the wine
    prefix `prefix` when given."""
    env = dict(os.environ)
    env.pop("LANG", None)
    if lang:
        env["LANG"] = lang
    if prefix:
        env["WINEPREFIX"] = prefix
    cmd = [WINE_RUN, program] + [windows_path(p) for p in paths] if wine else [program] + list(paths)
    return subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.DEVNULL)


class StalledDownload:
    """A phone that takes the answer's first bytes and then reads nothing more."""

    def __init__(self, port, path):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
        self.sock.settimeout(20)
        self.sock.connect(("127.0.0.1", port))
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % path).encode())
        self.answer = b""
        for _ in range(100):  # the head and some of the body
            if b"\r\n\r\n" in self.answer and not self.answer.endswith(b"\r\n\r\n"):
                return
            data = self.sock.recv(65536)
            if not data:
                break
            self.answer += data
        raise AssertionError("the download ended before its first bytes")

    def read_to_end(self, seconds=20):
        """Reads on until the server ends the connection (a reset counts as an end). The body's
        length, and False if the connection was still open after `seconds`."""
        self.sock.settimeout(seconds)
        try:
            for _ in range(MAX_CHUNKS):
                data = self.sock.recv(65536)
                if not data:
                    break
                self.answer += data
        except ConnectionResetError:
            pass
        except socket.timeout:
            return len(split(self.answer)[1]), False
        finally:
            self.sock.close()
        return len(split(self.answer)[1]), True


def tag_jpeg_orientation(path, orientation):
    """Gives the JPEG at `path` an EXIF block whose only tag is its orientation (1 to 8), as a
    camera that stores the sensor's rows writes it; ImageMagick writes none into a JPEG that has
    no EXIF block already."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:2] == b"\xff\xd8", path
    # Big-endian TIFF: header, one IFD of one SHORT entry (tag 274), no next IFD.
    tiff = b"MM\x00\x2a" + (8).to_bytes(4, "big") + (1).to_bytes(2, "big") + \
        (274).to_bytes(2, "big") + (3).to_bytes(2, "big") + (1).to_bytes(4, "big") + \
        orientation.to_bytes(2, "big") + b"\x00\x00" + (0).to_bytes(4, "big")
    body = b"Exif\x00\x00" + tiff
    with open(path, "wb") as f:
        f.write(data[:2] + b"\xff\xe1" + (len(body) + 2).to_bytes(2, "big") + body + data[2:])


if __name__ == "__main__":
    import sys
    if len(sys.argv) == 4 and sys.argv[1] == "orient":
        tag_jpeg_orientation(sys.argv[2], int(sys.argv[3]))
