#!/usr/bin/env python3
"""FerryLink's window under wine and an X display, used as a person would: real clicks and keys,
a real drag of files and of a folder from another program, the open-file dialog, Alt+F4; the QR
code is read from a screenshot as a phone's camera would. Downloads go to 127.0.0.1 only. Saves
the screenshots in docs/.

Needs DISPLAY, xdotool, xprop, ImageMagick (import, convert) and zbarimg; exits 77 (skipped) without
them. The drop needs python3-gi with GTK 3 for the drag source; without it that part is skipped."""
import argparse
import itertools
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

from ferry_e2e import (DOCS, FIRST_PORT, PORT_TRIES, ROOT, WINDOW_HEIGHT, WINDOW_WIDTH, WINE_RUN, StalledDownload,
                       get, split, start_program, windows_path)

ARGS = None
WIDTH, HEIGHT = WINDOW_WIDTH, WINDOW_HEIGHT
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, which python3-gi belongs to
# Without LANG the window speaks the display language, which wine takes from LC_ALL (C.UTF-8 in
# scripts/wine-run: English): the Spanish screens are asked for by LANG.
SPANISH = "es_ES.UTF-8"

# Where the screens' rows lie in the client area (the toolkit's 4-pixel padding and spacing). With
# files, the list box takes the rows from under ADD FILES to the note's line, GENERATE QR the foot.
IDLE_ROWS = {"heading": (4, 44), "add_files": (48, 93), "drop_hint": (97, 247), "generate_qr": (401, 446),
             "receive_files": (251, 296), "note": (377, 397)}
LIST_ROW_TOP, LIST_ROW_PITCH, LIST_ROW_HEIGHT = 102, 34, 30
LIST_NAME_X = (9, 194)  # the path's cell; the size's follows it
# The status line has the 40-pixel row under the QR code's (38 + 230 + 4): the address, or what is sent;
# the row under it holds the firewall's line or the hint. The receiving check box's row is under END SESSION.
SERVING_ROWS = {"ready_title": (4, 34), "qr": (38, 268), "status": (272, 312), "under_status": (312, 356),
                "end_session": (360, 405), "receive_from_phone": (409, 433), "private": (437, 461)}
# The title's cell ends where the button that shows the list begins, beside it in the title's row.
TITLE_CELL_RIGHT = 202
# The rows of texts under them, in a serving window that grows to SERVING_WINDOW_HEIGHT
# (ui/window_style.h, ui/message_rows.h): the field and SEND, then the phone's text, COPY and OPEN.
SERVING_HEIGHT = 533
TEXT_ROWS = {"field": (465, 495), "phone_text": (499, 529)}
BUTTON = (50, 50, 50)  # a button's face, not hovered
ADD_FILES_AT, GENERATE_QR_AT, END_SESSION_AT = (160, 70), (160, 423), (160, 382)
PADDING = 4  # the toolkit window's padding at 96 DPI
LIGHT = 110  # text is drawn light grey on dark grey; anything brighter than this is ink
ACCENT = (10, 132, 255)  # the ticked check box and the keyboard focus ring (ui/window_style.h)
# The check box's square under END SESSION: a pixel of its edge and one inside, clear of the tick.
CHECK_EDGE_AT, CHECK_INSIDE_AT = (4, 427), (6, 416)
CHECK_OUTLINE, WINDOW_GREY = (175, 175, 175), (45, 45, 45)
CHECK_LABEL_X = 20  # past the square (14 px from the padding) and the 4 px before the label
INK_SLACK = 4  # px between a text's advance width and the ink a screenshot shows of it


def run(cmd, **kw):
    return subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=60, **kw)


def wine(program, *args, env=None):
    return run([WINE_RUN, program, *args], env=env)


def first_free_port():
    """The port the program will bind: the first from FIRST_PORT that can be bound and listened on."""
    for port in range(FIRST_PORT, FIRST_PORT + PORT_TRIES):
        with socket.socket() as s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                s.bind(("0.0.0.0", port))
                s.listen(1)
                return port
            except OSError:
                continue
    raise AssertionError("no free port from %d" % FIRST_PORT)


def xdotool(*args):
    return run(["xdotool", *[str(a) for a in args]]).stdout.decode().split()


def type_text(text, probe):
    """Types the text into the focused window as a person does: what the keyboard's keys make
    through X with xdotool, any other character as Windows' own Unicode input sends it (window_probe
    `probe`'s type), since under wine a key xdotool maps for it on the fly is read too late."""
    for keys, run_of in itertools.groupby(text, lambda ch: " " <= ch <= "~"):
        run_of = "".join(run_of)
        if keys:
            xdotool("type", "--delay", 30, run_of)
        else:
            time.sleep(0.1)  # the keys before it are in the window's queue
            wine(probe, "type", run_of)


class Shot:
    """One screenshot of the client area (with no window manager the X window is exactly it), of a
    window drawn at `scale`."""

    def __init__(self, window, path, scale=1):
        self.path = path
        subprocess.run(["import", "-window", str(window), path], check=True, timeout=30,
                       stdin=subprocess.DEVNULL, capture_output=True)
        raw = run(["convert", path, "-depth", "8", "rgb:-"]).stdout
        self.width = round(WIDTH * scale)
        self.height = len(raw) // (3 * self.width)
        self.padding = round(PADDING * scale)
        self.rgb = raw

    def pixel(self, at):
        i = 3 * (at[1] * self.width + at[0])
        return tuple(self.rgb[i:i + 3])

    def light(self, x, y):
        i = 3 * (y * self.width + x)
        return max(self.rgb[i:i + 3]) > LIGHT

    def count(self, color, rows, xs=(0, WIDTH)):
        """Pixels of exactly `color` in the rows (y0, y1) between the columns (x0, x1)."""
        return sum(1 for y in range(rows[0], min(rows[1], self.height)) for x in range(*xs)
                   if self.pixel((x, y)) == color)

    def ink_width(self, rows, x0=None, x1=None):
        """Width of the light pixels from x0 (the window's left padding unless given) to x1 (its
        right padding unless given) in the rows (y0, y1)."""
        y0, y1 = rows
        x0 = self.padding if x0 is None else x0
        x1 = self.width - self.padding if x1 is None else x1
        xs = [x for y in range(y0, min(y1, self.height)) for x in range(x0, x1) if self.light(x, y)]
        return max(xs) - min(xs) + 1 if xs else 0

    def decode(self):
        out = run(["zbarimg", "--quiet", "--raw", self.path]).stdout.decode().strip()
        return out or None


class SlowDownload:
    """A phone on weak Wi-Fi: a thread reads one download a little at a time until stopped, and
    at most MAX_READS times."""
    CHUNK, PAUSE, MAX_READS = 16384, 0.05, 4000

    def __init__(self, port, path):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 32768)  # a small window: the server waits for us
        self.sock.settimeout(20)
        self.sock.connect(("127.0.0.1", port))
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % path).encode())
        self.received = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for _ in range(self.MAX_READS):
            if self.stop.is_set():
                return
            try:
                data = self.sock.recv(self.CHUNK)
            except OSError:
                return
            if not data:
                return
            self.received += len(data)
            self.stop.wait(self.PAUSE)

    def abandon(self):
        """Stops reading and resets the connection, as a phone that walks out of range."""
        self.stop.set()
        self.thread.join(timeout=30)
        if self.sock.fileno() < 0:
            return
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.sock.close()


class Program:
    """One run of FerryLink.exe and its window."""

    def __init__(self, test, files=(), lang=None, prefix=None, scale=1):
        self.test = test
        self.scale = scale
        self.proc = start_program(ARGS.program, files, wine=True, lang=lang, prefix=prefix)
        test.addCleanup(self.kill)
        # The pointer rests off the window, so that no button shows as hovered in a screenshot.
        xdotool("mousemove", 1200, 1000)
        self.window = self._find_window()

    def _visible_windows(self):
        return xdotool("search", "--all", "--onlyvisible", "--pid", self.proc.pid, "--name", "^FerryLink$")

    def _find_window(self, tries=300):
        for _ in range(tries):
            found = self._visible_windows()
            if found:
                return found[0]
            self.test.assertIsNone(self.proc.poll(), "FerryLink ended before its window showed")
            time.sleep(0.1)
        raise AssertionError("no FerryLink window")

    def shot_until(self, name, ready, tries=100):
        """Screenshots until ready(shot) holds (the frame loop redraws every 20 ms)."""
        path = os.path.join(self.test.tmp, name)
        for _ in range(tries):
            shot = Shot(self.window, path, self.scale)
            if ready(shot):
                return shot
            time.sleep(0.1)
        raise AssertionError("the window never showed " + name)

    def click(self, at):
        xdotool("mousemove", "--window", self.window, at[0], at[1], "click", "1")

    def keys(self, *names):
        """Keys typed into the focused window, as a person types them."""
        xdotool("windowfocus", "--sync", self.window)
        xdotool("key", "--delay", 30, *names)

    def close_and_time(self):
        """Alt+F4 to the focused window, a real close request as a person makes it. Seconds from
        the key to the window's going away, and from then to the program's end."""
        xdotool("windowfocus", "--sync", self.window)
        start = time.monotonic()
        xdotool("key", "alt+F4")
        gone = None
        while self.proc.poll() is None and time.monotonic() < start + 30:
            if gone is None and not self._visible_windows():
                gone = time.monotonic()
            time.sleep(0.02)
        ended = time.monotonic()
        if gone is None:
            gone = ended
        return gone - start, ended - gone

    def wait_exit(self):
        try:
            code = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise AssertionError("FerryLink did not end")
        self.test.assertEqual(self.proc.stdout.read(), b"", "the program writes nothing")
        return code

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()


class WindowEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        out = wine(ARGS.probe, "texts").stdout.decode().split("\n")
        cls.widths = {k: float(v) for k, v in (line.split() for line in out if line.strip())}
        cls.lan = wine(ARGS.lan_probe).stdout.decode().strip()

    @staticmethod
    def width_of(text):
        """The width of a text in the window's font."""
        return float(wine(ARGS.probe, "width", text).stdout.decode().strip())

    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="ferry-window-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def assert_language(self, shot, lang, rows, widths=None, slack=INK_SLACK):
        """Each row's ink is as wide as its text in `lang`, and not as the other language's (widths
        as the probe measured them, those of the shared prefix's display unless given)."""
        widths = widths or self.widths
        other = "en" if lang == "es" else "es"
        for field, span in rows.items():
            # The title's row also holds the list's button: only the title's cell is measured.
            right = round(TITLE_CELL_RIGHT * shot.width / WIDTH) if field == "ready_title" else None
            ink = shot.ink_width(span, None, right)
            self.assertLessEqual(abs(ink - widths[lang + "." + field]), slack, (field, lang, ink))
            if widths[other + "." + field] != widths[lang + "." + field]:
                self.assertGreater(abs(ink - widths[other + "." + field]), slack, (field, other, ink))

    def assert_serves(self, shot, port, contents):
        """The QR code names this machine's LAN address and the port; the files come over loopback."""
        self.assertEqual(shot.decode(), "http://%s:%d" % (self.lan, port))
        head, page = split(get(port, "/"))
        self.assertTrue(head.startswith("HTTP/1.1 200 OK"), head)
        for i, (name, data) in enumerate(contents):
            self.assertRegex(page, ("/dl/%d\\?s=[2-9a-z]{8}' class='btn btn-download f' aria-label='" % i).encode())
            self.assertIn(("<span class='fn'>Descargar %s</span>" % name).encode(), page)
            head, body = split(get(port, "/dl/%d" % i))
            self.assertIn('filename="%s"' % name, head)
            self.assertEqual(body, data, name)

    def assert_own_icon(self, window):
        """The icon wine hands to the desktop for the title bar is ours: mostly its blue."""
        out = run(["xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON"])
        values = [int(v) for v in out.stdout.decode().partition("=")[2].replace(",", " ").split()]
        self.assertGreater(len(values), 2, "no icon")
        width, height, pixels = values[0], values[1], values[2:2 + values[0] * values[1]]
        blue = sum(1 for p in pixels if abs((p >> 16 & 255) - 0x15) < 24 and abs((p >> 8 & 255) - 0x65) < 24
                   and abs((p & 255) - 0xC0) < 24)
        self.assertGreater(blue, width * height // 3)

    def save(self, shot, name):
        os.makedirs(DOCS, exist_ok=True)
        shutil.copyfile(shot.path, os.path.join(DOCS, name))

    def test_the_executable_carries_its_icon_manifest_and_version(self):
        out = wine(ARGS.probe, "resources", windows_path(os.path.abspath(ARGS.program))).stdout.decode()
        self.assertEqual(dict(line.split(" ", 1) for line in out.splitlines()), {
            "ProductName": "FerryLink", "FileDescription": "FerryLink: files from this computer to a phone",
            "FileVersion": "1.0.0", "manifest_as_invoker": "1", "manifest_windows_10": "1",
            "manifest_common_controls_6": "1", "manifest_per_monitor_v2": "1", "icon": "1"})

    def test_started_with_files_it_serves_at_once_and_a_phone_ends_it(self):
        contents = [("informe final.pdf", os.urandom(70000)), ("canción ñ.txt", "¡hola!\n".encode())]
        paths = [self.write(name, data) for name, data in contents]
        port = first_free_port()
        program = Program(self, paths, lang=SPANISH)
        shot = program.shot_until("serving-es.png", lambda s: s.decode() is not None)
        self.assert_serves(shot, port, contents)
        self.assert_language(shot, "es", {"ready_title": SERVING_ROWS["ready_title"],
                                          "end_session": SERVING_ROWS["end_session"]})
        # The receiving check box's label, whole (it is about as wide in either language), after
        # the box's light outline.
        ink = shot.ink_width(SERVING_ROWS["receive_from_phone"], CHECK_LABEL_X)
        self.assertLessEqual(abs(ink - self.widths["es.receive_from_phone"]), INK_SLACK, ink)
        self.save(shot, "serving-es.png")
        get(port, "/shutdown")
        self.assertEqual(program.wait_exit(), 0)

    def test_in_english_a_dropped_file_is_served_and_closing_the_window_ends_it(self):
        program = Program(self, lang="en_US.UTF-8")
        probe = dict(line.split(" ", 1) for line in wine(ARGS.probe, "window").stdout.decode().splitlines())
        self.assertEqual(probe, {"title": "FerryLink", "client": "%dx%d" % (WIDTH, HEIGHT), "sizing_border": "0",
                                 "maximize_box": "0", "minimize_box": "1", "accepts_files": "1"})
        self.assert_own_icon(program.window)
        geometry = xdotool("getwindowgeometry", "--shell", program.window)
        self.assertIn("WIDTH=%d" % WIDTH, geometry)
        self.assertIn("HEIGHT=%d" % HEIGHT, geometry)
        idle = {k: IDLE_ROWS[k] for k in ("heading", "add_files", "drop_hint", "receive_files")}
        shot = program.shot_until("idle-en.png", lambda s: s.ink_width(IDLE_ROWS["drop_hint"]) > 0)
        self.assert_language(shot, "en", idle)
        self.save(shot, "idle-en.png")

        if run([SYSTEM_PYTHON, "-c", "import gi; gi.require_version('Gtk', '3.0')"]).returncode != 0:
            self.skipTest("python3-gi with GTK 3 is not installed: no drag source")
        data = b"\xff\xd8 not much of a photo"
        path = self.write("foto ñ.jpg", data)
        self.drag_onto(program, path)
        # The drop hint gives way to the list box and GENERATE QR.
        program.shot_until("dropped.png", lambda s: s.ink_width(IDLE_ROWS["generate_qr"]) > 0)

        port = first_free_port()
        program.click(GENERATE_QR_AT)
        shot = program.shot_until("serving-en.png", lambda s: s.decode() is not None)
        self.assert_serves(shot, port, [("foto ñ.jpg", data)])
        self.assert_language(shot, "en", {"ready_title": SERVING_ROWS["ready_title"],
                                          "end_session": SERVING_ROWS["end_session"]})
        self.save(shot, "serving-en.png")

        # Alt+F4 to the focused window: a real close request, as a person makes it.
        xdotool("windowfocus", "--sync", program.window)
        xdotool("key", "alt+F4")
        self.assertEqual(program.wait_exit(), 0)
        with self.assertRaises(OSError):  # the port is free again
            socket.create_connection(("127.0.0.1", port), timeout=5).close()

    def test_closing_the_window_during_a_stalled_download_ends_it_at_once_and_frees_the_port(self):
        name = "grande-%d.bin" % os.getpid()
        size = 32 << 20  # far more than the socket buffers hold
        program = Program(self, [self.write(name, os.urandom(size))])
        shot = program.shot_until("stalled.png", lambda s: s.decode() is not None)
        port = int(shot.decode().rpartition(":")[2])
        stalled = StalledDownload(port, "/dl/0")
        self.assertIn("Content-Length: %d\r\n" % size, split(stalled.answer)[0])

        closing, after = program.close_and_time()
        self.assertEqual(program.wait_exit(), 0)
        print("\nAlt+F4 with a stalled download: the window went after %.2f s, the program %.2f s later"
              % (closing, after), file=sys.stderr)
        # Not held until the send limit (20 s) drops the stalled phone: together the two stay well
        # under it. The second counts from the window's going and leaves ten times what the end
        # takes; with no window manager, wine keeps a closing window on screen for 2 s waiting for
        # one to withdraw it (x11drv's wait_for_withdrawn_state), whatever the program.
        self.assertLess(after, 10.0)
        self.assertLess(closing + after, 15.0)
        received, ended = stalled.read_to_end()
        self.assertTrue(ended, "the stalled download's connection stayed open")
        self.assertLess(received, size, "the download was not cut")
        try:  # the port is free again, or another run has taken it since
            self.assertNotIn(name.encode(), get(port, "/", timeout=5))
        except OSError:
            pass

    def test_while_a_phone_downloads_the_status_row_shows_it_under_a_readable_qr_code(self):
        big = self.write("película.bin", os.urandom(64 << 20))
        small = self.write("nota.txt", b"hola\n")
        program = Program(self, [big, small], lang=SPANISH)
        shot = program.shot_until("before.png", lambda s: s.decode() is not None)
        url = shot.decode()
        self.assertTrue(url.startswith("http://%s:" % self.lan), url)
        port = int(url.rpartition(":")[2])
        # Before any download the row shows the address to type.
        address = self.width_of(url)
        self.assertLessEqual(abs(shot.ink_width(SERVING_ROWS["status"]) - address), INK_SLACK, "the address line")

        download = SlowDownload(port, "/dl/0")
        self.addCleanup(download.abandon)
        # The row turns from the address to what is being sent.
        shot = program.shot_until("sending.png",
                                  lambda s: abs(s.ink_width(SERVING_ROWS["status"]) - address) > INK_SLACK)
        self.assertGreater(download.received, 0)
        self.assertEqual(shot.decode(), url, "the QR code with the status line under it")
        # The line stays in its row, within the window's padding, and END SESSION where it was.
        self.assertLessEqual(shot.ink_width(SERVING_ROWS["status"]), WIDTH - 8)
        self.assertEqual(shot.ink_width(SERVING_ROWS["under_status"]), 0)
        self.assert_language(shot, "es", {"end_session": SERVING_ROWS["end_session"]})
        self.save(shot, "serving-sending-es.png")

        # A download cut off is neither running nor complete: the row shows the address again.
        download.abandon()
        program.shot_until("abandoned.png",
                           lambda s: abs(s.ink_width(SERVING_ROWS["status"]) - address) <= INK_SLACK)
        _, body = split(get(port, "/dl/1"))
        self.assertEqual(body, b"hola\n")
        # Sending at 100 % until the phone's close has arrived, then complete.
        one_complete = self.widths["es.one_complete"]
        shot = program.shot_until("complete.png",
                                  lambda s: abs(s.ink_width(SERVING_ROWS["status"]) - one_complete) <= INK_SLACK)
        self.assert_language(shot, "es", {"one_complete": SERVING_ROWS["status"],
                                          "end_session": SERVING_ROWS["end_session"]})
        self.assertEqual(shot.decode(), url)
        get(port, "/shutdown")
        self.assertEqual(program.wait_exit(), 0)

    def test_a_dropped_folder_lists_its_files_and_the_keyboard_serves_them_and_ends_it(self):
        program = Program(self, lang="en_US.UTF-8")
        program.shot_until("empty.png", lambda s: s.ink_width(IDLE_ROWS["drop_hint"]) > 0)
        if run([SYSTEM_PYTHON, "-c", "import gi; gi.require_version('Gtk', '3.0')"]).returncode != 0:
            self.skipTest("python3-gi with GTK 3 is not installed: no drag source")
        # Deep enough that the rows show none of the temporary folder's random name: the screenshot
        # is the same from run to run.
        where = os.path.join("ana", "Pictures", "Holidays 2024", "Fotos")
        fotos = os.path.join(self.tmp, where)
        os.makedirs(os.path.join(fotos, "sub"))
        self.write(os.path.join(where, "sub", "dentro.txt"), b"not listed")
        sizes = {"playa ñ.jpg": 1234567, "IMG_10.jpg": 88000, "IMG_2.jpg": 2345, "nota.txt": 512,
                 "informe trimestral de ventas 2024.pdf": 3500000}
        contents = {name: os.urandom(size) for name, size in sizes.items()}
        for name, data in contents.items():
            self.write(os.path.join(where, name), data)
        in_name_order = ["IMG_2.jpg", "IMG_10.jpg", "informe trimestral de ventas 2024.pdf", "nota.txt",
                         "playa ñ.jpg"]

        self.drag_onto(program, fotos)
        shot = program.shot_until("idle-list-en.png", lambda s: s.ink_width(IDLE_ROWS["generate_qr"]) > 0
                                  and s.ink_width(IDLE_ROWS["note"]) > 0)
        # Five rows, each with its name, the folder never; the line under the list tells it.
        rows = [(LIST_ROW_TOP + LIST_ROW_PITCH * i, LIST_ROW_TOP + LIST_ROW_PITCH * i + LIST_ROW_HEIGHT)
                for i in range(6)]
        for row in rows[:5]:
            self.assertGreater(shot.ink_width(row), 0, row)
        self.assertEqual(shot.ink_width(rows[5]), 0, "a sixth row")
        note = shot.ink_width(IDLE_ROWS["note"])
        self.assertLessEqual(abs(note - self.widths["en.five_from_fotos"]), INK_SLACK, note)
        self.assertEqual(shot.count(ACCENT, (48, 446)), 0, "a focus ring before any key")
        self.save(shot, "idle-list-en.png")

        # Tab past ADD FILES and the five X to GENERATE QR; Enter starts serving.
        program.keys(*["Tab"] * 7)
        program.shot_until("generate-focused.png", lambda s: s.count(ACCENT, IDLE_ROWS["generate_qr"]) > 100)
        port = first_free_port()
        program.keys("Return")
        shot = program.shot_until("served.png", lambda s: s.decode() is not None)
        self.assert_serves(shot, port, [(name, contents[name]) for name in in_name_order])
        self.assertEqual(shot.count(ACCENT, (4, 446)), 0, "the new screen starts without a ring")

        # Keys a person might try end nothing: with no ring, not even Enter or Space.
        program.keys("Escape", "q", "Delete", "BackSpace", "F5", "space", "Return", "ctrl+w", "ctrl+q", "alt+x")
        time.sleep(0.5)
        self.assertIsNone(program.proc.poll(), "a key ended the session")
        self.assertEqual(program.shot_until("after-keys.png", lambda s: True).decode(), shot.decode())

        # Tab past the list's button beside the title: the ring on END SESSION, the check box
        # unticked: an empty box.
        program.keys("Tab", "Tab")
        shot = program.shot_until("serving-focus-en.png",
                                  lambda s: s.count(ACCENT, SERVING_ROWS["end_session"]) > 100)
        self.assertEqual(shot.pixel(CHECK_EDGE_AT), CHECK_OUTLINE)
        self.assertEqual(shot.pixel(CHECK_INSIDE_AT), WINDOW_GREY)
        self.save(shot, "serving-focus-en.png")

        # Tab and Space: the check box ticked, the ring around its label; the page takes files.
        program.keys("Tab", "space")
        shot = program.shot_until("serving-focus-ticked-en.png",
                                  lambda s: s.pixel(CHECK_INSIDE_AT) == ACCENT
                                  and s.count(ACCENT, SERVING_ROWS["end_session"]) == 0)
        self.assertEqual(shot.pixel(CHECK_EDGE_AT), ACCENT)
        self.assertGreater(shot.count(ACCENT, SERVING_ROWS["receive_from_phone"], (18, 316)), 100, "no ring")
        self.save(shot, "serving-focus-ticked-en.png")
        # The code now carries the receiving key: its address is the page that takes files.
        keyed = urllib.parse.urlsplit(shot.decode() or "").path
        self.assertRegex(keyed, r"^/r/[2-9a-hjkmnp-z]{10}$")
        self.assertIn(b'<section id="up"', get(port, keyed))

        # Back to END SESSION, and Enter ends the session.
        program.keys("shift+Tab")
        program.shot_until("end-focused.png", lambda s: s.count(ACCENT, SERVING_ROWS["end_session"]) > 100)
        program.keys("Return")
        self.assertEqual(program.wait_exit(), 0)

    def scaled_prefix(self, dpi):
        """A throw-away wine prefix whose display has `dpi` (LogPixels, read when wine starts): the
        shared prefix's registry copied, its drive C: shared. The shared prefix keeps its own DPI."""
        shared = os.environ.get("WINEPREFIX") or os.path.join(ROOT, ".deps", "wine")
        prefix = os.path.join(self.tmp, "wine-%d-dpi" % dpi)
        os.makedirs(os.path.join(prefix, "dosdevices"))
        for name in ("system.reg", "user.reg", "userdef.reg", ".update-timestamp"):
            shutil.copy2(os.path.join(shared, name), prefix)
        os.symlink(os.path.realpath(os.path.join(shared, "dosdevices", "c:")), os.path.join(prefix, "dosdevices", "c:"))
        os.symlink("/", os.path.join(prefix, "dosdevices", "z:"))
        env = dict(os.environ, WINEPREFIX=prefix)
        # Wine's services keep the output of the program that starts them: give them none to keep.
        quiet = dict(env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                     timeout=120)
        subprocess.run([WINE_RUN, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                        "/d", str(dpi), "/f"], check=True, **quiet)
        subprocess.run(["wineserver", "-k"], **quiet)
        subprocess.run(["wineserver", "-w"], **quiet)
        # Started again at the new DPI, its services by a program that leaves no output behind.
        self.addCleanup(lambda: subprocess.run(["wineserver", "-k"], **quiet))
        subprocess.run(["wineserver", "-p"], **quiet)
        subprocess.run([WINE_RUN, "cmd", "/c", "exit"], **quiet)
        return prefix

    def test_at_144_and_192_dpi_the_window_is_drawn_at_its_scale_and_its_buttons_click_where_drawn(self):
        for dpi in (144, 192):
            with self.subTest(dpi=dpi):
                self.check_scaled_window(dpi)

    def check_scaled_window(self, dpi):
        scale = dpi / 96
        prefix = self.scaled_prefix(dpi)
        env = dict(os.environ, WINEPREFIX=prefix)
        texts = wine(ARGS.probe, "texts", env=env).stdout.decode().split("\n")
        widths = {k: float(v) for k, v in (line.split() for line in texts if line.strip())}
        self.assertGreaterEqual(widths["font_height"], round(14 * scale), "the font of the display's scale")
        data = os.urandom(5000)
        name = "informe-%d.pdf" % dpi
        program = Program(self, [self.write(name, data)], lang=SPANISH, prefix=prefix, scale=scale)

        # Serving from the start: the window has the serving screen's height.
        size = "%dx%d" % (round(WIDTH * scale), round(SERVING_HEIGHT * scale))
        probe = dict(line.split(" ", 1) for line in wine(ARGS.probe, "window", env=env).stdout.decode().splitlines())
        self.assertEqual(probe["client"], size)
        geometry = xdotool("getwindowgeometry", "--shell", program.window)
        self.assertIn("WIDTH=%d" % round(WIDTH * scale), geometry)
        self.assertIn("HEIGHT=%d" % round(SERVING_HEIGHT * scale), geometry)

        shot = program.shot_until("serving-%d.png" % dpi, lambda s: s.decode() is not None)
        url = shot.decode()
        self.assertTrue(url.startswith("http://%s:" % self.lan), url)
        port = int(url.rpartition(":")[2])
        self.assertIn(name.encode(), get(port, "/"))
        # The texts in their scaled rows, as wide as the font of that scale draws them: drawn at
        # the scaled height, not a small window's pixels stretched.
        rows = {field: (round(SERVING_ROWS[field][0] * scale), round(SERVING_ROWS[field][1] * scale))
                for field in ("ready_title", "end_session")}
        self.assert_language(shot, "es", rows, widths, INK_SLACK * scale)
        if dpi == 144:
            self.save(shot, "window-144dpi.png")

        program.click((round(END_SESSION_AT[0] * scale), round(END_SESSION_AT[1] * scale)))
        self.assertEqual(program.wait_exit(), 0)

    def start_screen(self, what):
        """screen_render drawing `what` in English for a minute; its window, found on the display."""
        proc = subprocess.Popen([WINE_RUN, ARGS.screen, what, "60"], env=dict(os.environ, LANG="en_US.UTF-8"),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (proc.kill(), proc.wait()))
        xdotool("mousemove", 1200, 1000)
        for _ in range(300):
            found = xdotool("search", "--all", "--onlyvisible", "--pid", proc.pid, "--name", "^FerryLinkScreen$")
            if found:
                return found[0]
            time.sleep(0.1)
        self.fail("no window")

    def test_the_firewall_line_as_windows_shows_it_when_it_blocks(self):
        """Drawn from facts given to the screens: wine's firewall cannot be read, so FerryLink says nothing there."""
        window = self.start_screen("firewall")
        path = os.path.join(self.tmp, "firewall.png")
        for _ in range(100):
            shot = Shot(window, path)
            if shot.count(ACCENT, SERVING_ROWS["under_status"]) > 0 and shot.decode():
                break
            time.sleep(0.1)
        self.assertEqual(shot.decode(), "http://192.168.1.23:9877")
        # The line in the accent colour beside ALLOW, the address above it, END SESSION where it was.
        self.assertGreater(shot.count(ACCENT, SERVING_ROWS["under_status"]), 100)
        self.assertGreater(shot.count(BUTTON, SERVING_ROWS["under_status"]), 1000, "no ALLOW button")
        self.assertLessEqual(abs(shot.ink_width(SERVING_ROWS["status"]) - self.width_of("http://192.168.1.23:9877")),
                             INK_SLACK)
        self.assert_language(shot, "en", {"end_session": SERVING_ROWS["end_session"]})
        self.save(shot, "serving-firewall-en.png")

    def test_the_phones_link_with_copy_and_open(self):
        """Drawn from a text put where the phone's texts arrive: the serving window grown to its rows."""
        window = self.start_screen("text")
        path = os.path.join(self.tmp, "text.png")
        for _ in range(100):
            shot = Shot(window, path)
            if shot.count(BUTTON, TEXT_ROWS["phone_text"]) > 0 and shot.decode():
                break
            time.sleep(0.1)
        self.assertEqual(shot.height, SERVING_HEIGHT)
        self.assertEqual(shot.decode(), "http://192.168.1.23:9877")
        # SEND beside the field, COPY and OPEN beside the text: each a button's face in its row.
        self.assertGreater(shot.count(BUTTON, TEXT_ROWS["field"], (250, WIDTH)), 1000, "no SEND")
        self.assertGreater(shot.count(BUTTON, TEXT_ROWS["phone_text"], (180, WIDTH)), 2000, "no COPY and OPEN")
        self.assertGreater(shot.ink_width(TEXT_ROWS["phone_text"]), 250, "no text beside them")
        self.assert_language(shot, "en", {"end_session": SERVING_ROWS["end_session"]})
        self.save(shot, "serving-text-en.png")

    def drag_onto(self, program, path):
        """Drags `path` from a GTK window (as from a file manager) and drops it on the window."""
        source = subprocess.Popen([SYSTEM_PYTHON, os.path.join(os.path.dirname(__file__), "drag_source.py"),
                                   path, "600", "100"], env=dict(os.environ, GDK_BACKEND="x11"),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (source.kill(), source.wait()))
        for _ in range(100):
            if xdotool("search", "--all", "--onlyvisible", "--pid", source.pid, "--name", "^ferry-drag-source$"):
                break
            time.sleep(0.1)
        else:
            raise AssertionError("the drag source never showed")
        pos = dict(kv.split("=") for kv in xdotool("getwindowgeometry", "--shell", program.window))
        x, y = int(pos["X"]) + 160, int(pos["Y"]) + 170
        # Press on the source, move past GTK's drag threshold, cross to the window, hover, drop.
        xdotool("mousemove", 700, 150, "mousedown", 1, "sleep", 0.2, "mousemove", 690, 150, "sleep", 0.2,
                "mousemove", x - 10, y - 10, "sleep", 0.3, "mousemove", x, y, "sleep", 0.5, "mouseup", 1)

    def test_in_spanish_files_from_the_dialog_are_served_and_end_session_ends_it(self):
        program = Program(self, lang=SPANISH)
        idle = {k: IDLE_ROWS[k] for k in ("heading", "add_files", "drop_hint", "receive_files")}
        shot = program.shot_until("idle-es.png", lambda s: s.ink_width(IDLE_ROWS["drop_hint"]) > 0)
        self.assert_language(shot, "es", idle)
        self.save(shot, "idle-es.png")

        contents = [("a.txt", b"first\n"), ("b.txt", b"second\n")]
        for name, data in contents:
            self.write(name, data)
        program.click(ADD_FILES_AT)
        self.choose_in_dialog(program, self.tmp, [name for name, _ in contents])
        program.shot_until("picked.png", lambda s: s.ink_width(IDLE_ROWS["generate_qr"]) > 0)

        # The first click after the dialog counts.
        port = first_free_port()
        before = dict(kv.split("=") for kv in xdotool("getwindowgeometry", "--shell", program.window))
        program.click(GENERATE_QR_AT)
        shot = program.shot_until("serving-dialog.png", lambda s: s.decode() is not None, tries=30)
        self.assert_serves(shot, port, contents)
        # The window grew to the serving screen's rows, its top-left where it was.
        after = dict(kv.split("=") for kv in xdotool("getwindowgeometry", "--shell", program.window))
        self.assertEqual((after["X"], after["Y"], after["HEIGHT"]), (before["X"], before["Y"], str(SERVING_HEIGHT)))
        program.click(END_SESSION_AT)
        self.assertEqual(program.wait_exit(), 0)


    def choose_in_dialog(self, program, folder, names):
        """Types the folder into the open-file dialog, then the names together, as a person would."""
        def dialog():
            return xdotool("search", "--all", "--onlyvisible", "--pid", program.proc.pid, "--name", "^Open$")

        for _ in range(300):
            if dialog():
                break
            time.sleep(0.1)
        else:
            raise AssertionError("no open-file dialog")
        xdotool("windowfocus", "--sync", dialog()[0])
        xdotool("type", "--delay", 20, windows_path(folder) + "\\")
        xdotool("key", "Return")
        # The dialog empties its name box once it has moved into the folder; names typed before
        # that are lost, so type them again while the dialog stays open.
        for _ in range(5):
            time.sleep(1)
            xdotool("type", "--delay", 20, " ".join('"%s"' % n for n in names))
            xdotool("key", "Return")
            for _ in range(30):
                if not dialog():
                    return
                time.sleep(0.1)
        raise AssertionError("the open-file dialog did not take the names")


def tools_missing():
    if not os.environ.get("DISPLAY"):
        return "no X display (DISPLAY is unset)"
    for tool in ("xdotool", "xprop", "import", "convert", "zbarimg"):
        if not shutil.which(tool):
            return tool + " is not installed"
    return None


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--lan-probe", required=True)
    parser.add_argument("--screen", required=True, help="screen_render.exe: screens drawn from given facts")
    ARGS, rest = parser.parse_known_args()
    missing = tools_missing()
    if missing:
        print("skipped: " + missing)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
