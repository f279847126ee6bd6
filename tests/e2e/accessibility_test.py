#!/usr/bin/env python3
"""FerryLink's window as a screen reader reaches it, under wine and an X display: access_probe, in
a process of its own, walks the client area's Active Accessibility tree (AccessibleObjectFromWindow,
AccessibleChildren) on the idle and serving screens in both languages, presses GENERATE QR through
accDoDefaultAction, reads the serving list as --add and an X change it (saving its picture in docs/), and hears through SetWinEventHook the focus moving with each Tab and the status
line changing when a phone comes. The phone is 127.0.0.1.

Needs DISPLAY, xdotool, ImageMagick and zbarimg; exits 77 (skipped) without them."""
import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from ferry_e2e import DOCS, WINE_RUN, start_program, windows_path

ARGS = None
SPANISH = "es_ES.UTF-8"
ENGLISH = "en_US.UTF-8"
TRIES, PAUSE = 150, 0.1  # a tree that must change is looked at for 15 s at most
TAB_PAUSE = 0.6  # between Tab presses: each focus event arrives before the next key
# Active Accessibility's numbers (oleacc.h).
ROLE = {"text": 41, "button": 43, "check": 44, "edit": 42, "item": 34, "graphic": 40}
FOCUSABLE, FOCUSED, CHECKED = 0x100000, 0x4, 0x10

# The words each screen says, in order, as (role, name); the rows' sizes are the files' own.
IDLE_EMPTY = {
    "en": [("text", "FERRYLINK"), ("button", "ADD FILES"), ("text", "DRAG YOUR FILES HERE"),
           ("button", "RECEIVE FILES"), ("check", "In Explorer's Send to menu")],
    "es": [("text", "FERRYLINK"), ("button", "AÑADIR ARCHIVOS"), ("text", "ARRASTRA LOS ARCHIVOS AQUÍ"),
           ("button", "RECIBIR ARCHIVOS"), ("check", "En el menú Enviar a del Explorador")],
}
IDLE_LIST = {
    "en": [("text", "FERRYLINK"), ("button", "ADD FILES"), ("item", "foto.jpg, 6 B"), ("button", "Remove foto.jpg"),
           ("item", "notes.txt, 3 B"), ("button", "Remove notes.txt"), ("button", "GENERATE QR")],
    "es": [("text", "FERRYLINK"), ("button", "AÑADIR ARCHIVOS"), ("item", "foto.jpg, 6 B"),
           ("button", "Quitar foto.jpg"), ("item", "notes.txt, 3 B"), ("button", "Quitar notes.txt"),
           ("button", "GENERAR QR")],
}
SERVING = {
    "en": [("text", "SERVER READY"), ("button", "Files (2)"), ("graphic", "QR code: {url}"), ("text", "{status}"),
           ("button", "END SESSION"), ("check", "Receive files from the phone"),
           ("check", "Private: only phones with the code"), ("edit", "Text for the phone"), ("button", "SEND")],
    "es": [("text", "SERVIDOR LISTO"), ("button", "Archivos (2)"), ("graphic", "Código QR: {url}"),
           ("text", "{status}"), ("button", "TERMINAR SESIÓN"), ("check", "Recibir archivos del teléfono"),
           ("check", "Privado: solo teléfonos con el código"), ("edit", "Texto para el teléfono"),
           ("button", "ENVIAR")],
}
# The serving screen's list in place of the QR code (en), with the two files and the line of what changed.
SERVING_LIST = [("text", "SERVER READY"), ("button", "QR code"), ("item", "foto.jpg, 6 B"),
                ("button", "Remove foto.jpg"), ("item", "notes.txt, 3 B"), ("button", "Remove notes.txt"),
                ("button", "ADD FILES")]
STATUS_CHILD = 4  # the status line's child id on the serving screen
ACTIONS = {"en": {"button": "Press", "check": "Check"}, "es": {"button": "Pulsar", "check": "Marcar"}}
# What the status line says once a phone has asked: another test's look for a port may be one.
PHONE_CONNECTED = {"en": "Phone connected: 127.0.0.1", "es": "Teléfono conectado: 127.0.0.1"}


def run(cmd, **kw):
    return subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=60, **kw)


def probe(*args):
    """access_probe's exit status and its lines."""
    out = run([WINE_RUN, ARGS.probe, *[str(a) for a in args]])
    return out.returncode, out.stdout.decode("utf-8").splitlines()


def xdotool(*args):
    return run(["xdotool", *[str(a) for a in args]]).stdout.decode().split()


class Child:
    def __init__(self, line):
        fields = line.split("\t")
        self.id = int(fields[0].split()[1])
        self.role = int(fields[1])
        self.state = int(fields[2], 16)
        self.name, self.value = fields[3], fields[4]
        self.rect = tuple(int(n) for n in fields[5].split(","))
        self.action = fields[6]

    def says(self):
        return self.role, self.name


def tree():
    code, lines = probe("tree")
    if code != 0 or not lines or not lines[0].startswith("count"):
        return []
    return [Child(line) for line in lines[1:] if line.startswith("child")]


def said(words, **facts):
    return [(ROLE[role], name.format(**facts)) for role, name in words]


class AccessibilityEndToEnd(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="ferry-access-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name
        self.files = []
        for name, data in (("foto.jpg", b"JFIF..") , ("notes.txt", b"abc")):
            path = os.path.join(self.tmp, name)
            with open(path, "wb") as f:
                f.write(data)
            self.files.append(path)

    def start(self, lang, files=()):
        proc = start_program(ARGS.program, files, wine=True, lang=lang)
        self.addCleanup(self.stop, proc)
        for _ in range(TRIES * 4):
            if xdotool("search", "--all", "--onlyvisible", "--pid", proc.pid, "--name", "^FerryLink$"):
                return proc
            self.assertIsNone(proc.poll(), "FerryLink ended before its window showed")
            time.sleep(PAUSE)
        raise AssertionError("no FerryLink window")

    @staticmethod
    def window_of(proc):
        return xdotool("search", "--all", "--onlyvisible", "--pid", proc.pid, "--name", "^FerryLink$")[0]

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        if proc.stdout:
            proc.stdout.close()

    def tree_until(self, what, ready):
        for _ in range(TRIES):
            children = tree()
            if ready(children):
                return children
            time.sleep(PAUSE)
        self.fail("the tree never showed %s; last: %r" % (what, [c.says() for c in tree()]))

    def assert_heard(self, window, children, words, lang, under=2, **facts):
        """`under` is the child that lies under the first: the serving screen's list button stands
        beside its title, and the QR code under both."""
        self.assertEqual([c.says() for c in children], said(words, **facts))
        self.assertEqual([c.id for c in children], list(range(1, len(children) + 1)), "ids in Tab order")
        for c in children:
            kind = next(k for k, v in ROLE.items() if v == c.role)
            self.assertEqual(c.action, ACTIONS[lang].get(kind, ""), c.name)
            self.assertEqual(bool(c.state & FOCUSABLE), kind in ("button", "check", "edit"), c.name)
            self.assertFalse(c.state & CHECKED, c.name)
            self.assertTrue(c.rect[2] > 0 and c.rect[3] > 0, c.name)
        # Each child lies in the client area, on the screen, and a hit at its centre finds it. The
        # window grows for the serving screen: X may tell its new size a little later.
        def outside(geometry):
            left, top = int(geometry["X"]), int(geometry["Y"])
            right, bottom = left + int(geometry["WIDTH"]), top + int(geometry["HEIGHT"])
            return [(c.name, c.rect) for c in children if not (left <= c.rect[0] and c.rect[0] + c.rect[2] <= right
                                                              and top <= c.rect[1] and c.rect[1] + c.rect[3] <= bottom)]
        for _ in range(TRIES):
            geometry = dict(kv.split("=") for kv in xdotool("getwindowgeometry", "--shell", window))
            if not outside(geometry):
                break
            time.sleep(PAUSE)
        self.assertEqual(outside(geometry), [], geometry)
        for c in children[:3]:
            self.assertEqual(probe("hit", c.id), (0, ["hit %d" % c.id]), c.name)
        last = len(children)
        for start, way, end in ((0, "first", 1), (0, "last", last), (1, "next", 2), (2, "previous", 1),
                                (last, "next", None), (1, "previous", None)):
            self.assertEqual(probe("navigate", start, way), (0, ["navigate %s" % (end or "none")]), (start, way))
        # Down from the heading reaches what lies under it, and up comes back.
        below = probe("navigate", 1, "down")[1][0].split()[1]
        self.assertEqual(below, str(under))
        self.assertEqual(probe("navigate", under, "up"), (0, ["navigate 1"]))

    def test_each_screen_is_heard_in_both_languages_and_generate_qr_is_pressed_by_its_default_action(self):
        for lang, env in (("en", ENGLISH), ("es", SPANISH)):
            with self.subTest(lang=lang):
                proc = self.start(env)
                window = self.window_of(proc)
                self.assert_heard(window, self.tree_until("the idle screen", lambda t: len(t) == 5), IDLE_EMPTY[lang], lang)
                # Explorer's Send to hands the files to this window: the list shows them.
                handed = run([WINE_RUN, ARGS.program, "--add", *[windows_path(p) for p in self.files]])
                self.assertEqual(handed.returncode, 0)
                children = self.tree_until("the list", lambda t: len(t) == len(IDLE_LIST[lang]))
                self.assert_heard(window, children, IDLE_LIST[lang], lang)
                generate = IDLE_LIST[lang][-1][1]
                self.assertEqual(probe("press", generate), (0, ["pressed %d" % len(children)]))
                children = self.tree_until("the serving screen", lambda t: len(t) == len(SERVING[lang]))
                url = children[2].name.split(": ", 1)[-1]
                self.assertRegex(url, r"^http://[0-9.]+:[0-9]+$")
                # The address to type, or what another test's look for a port on this machine made it say.
                status = children[STATUS_CHILD - 1].name
                self.assertIn(status, (url, PHONE_CONNECTED[lang]))
                self.assert_heard(window, children, SERVING[lang], lang, under=3, url=url, status=status)
                # The text field's value is read and set as a reader's user types it.
                field = SERVING[lang][7][1]
                self.assertEqual(probe("value", field, "hola ñ"), (0, ["set 8"]))
                self.tree_until("the field's value", lambda t: len(t) > 7 and t[7].value == "hola ñ")
                self.stop(proc)

    def test_tab_is_heard_on_the_child_it_reaches_and_the_status_line_when_it_changes(self):
        proc = self.start(ENGLISH, self.files)
        children = self.tree_until("the serving screen", lambda t: len(t) == len(SERVING["en"]))
        url = children[2].name.split(": ", 1)[-1]
        focusable = [c.id for c in children if c.state & FOCUSABLE]
        names = {c.id: c.name for c in children}
        self.assertEqual(len(focusable), 6)

        listener = subprocess.Popen([WINE_RUN, ARGS.probe, "listen", "20000"], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, listener)
        heard = []
        ready = threading.Event()

        def read():
            for raw in listener.stdout:
                line = raw.decode("utf-8").rstrip("\r\n")
                if line == "listening":
                    ready.set()
                heard.append(line)
        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        self.assertTrue(ready.wait(60), "the probe listens")

        xdotool("windowfocus", "--sync", self.window_of(proc))
        steps = ["Tab"] * (len(focusable) + 1) + ["shift+Tab"]
        expected = focusable + focusable[:1] + focusable[-1:]
        for step in steps:
            xdotool("key", step)
            time.sleep(TAB_PAUSE)
        focus = [int(line.split()[2]) for line in heard if line.startswith("event focus")]
        self.assertEqual(focus, expected, [names[i] for i in focus])

        # Receiving switched on by the check box's default action: the status line now gives the
        # keyed address, and a reader hears it without moving there.
        mark = len(heard)
        self.assertEqual(probe("press", "Receive files from the phone")[0], 0)
        keyed = url + "/r/"
        wanted = ("event live %d %s" % (STATUS_CHILD, keyed), "event name %d %s" % (STATUS_CHILD, keyed),
                  "event focus %d Receive files from the phone" % focusable[2])
        for _ in range(TRIES):
            if all(any(line.startswith(w) for line in heard[mark:]) for w in wanted):
                break
            time.sleep(PAUSE)
        self.stop(listener)
        reader.join(10)
        for w in wanted:
            self.assertTrue([line for line in heard[mark:] if line.startswith(w)], (w, heard))

    def test_the_status_line_follows_the_archive_as_it_follows_a_file(self):
        """A phone that takes the archive of every file a part at a time: the status line says its
        percent and rate, climbing, and once the phone has it all and closes, one download done."""
        big = []
        for name in ("vídeo.bin", "fotos.bin"):
            big.append(os.path.join(self.tmp, name))
            with open(big[-1], "wb") as f:
                f.write(os.urandom(16 << 20))
        proc = self.start(ENGLISH, big + self.files[1:])
        children = self.tree_until("the serving screen", lambda t: len(t) == len(SERVING["en"]))
        port = int(children[2].name.rpartition(":")[2])
        sending = re.compile(r"^Sending all 3 files \u00b7 (\d+)% \u00b7 \d+(\.\d)? (kB|MB)/s$")
        phone = socket.socket()
        self.addCleanup(phone.close)
        phone.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)  # the server waits for this phone
        phone.settimeout(30)
        phone.connect(("127.0.0.1", port))
        phone.sendall(b"GET /all HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        head = b""
        while b"\r\n\r\n" not in head:
            head += phone.recv(4096)
        total = int(re.search(rb"Content-Length: (\d+)", head).group(1))
        received = len(head.partition(b"\r\n\r\n")[2])
        seen = []
        for share in (0.3, 0.7):
            while received < total * share:
                received += len(phone.recv(min(1 << 20, int(total * share) - received + 1)))
            # The phone stops reading: what reached it stands still, and the line says it.
            status = self.tree_until("the archive's percent", lambda t: len(t) > 3 and sending.match(t[3].name)
                                     and int(sending.match(t[3].name).group(1)) >= share * 100 - 15)[3].name
            seen.append(int(sending.match(status).group(1)))
            # Where the system does not tell what the phone acknowledged (wine), what the socket
            # took counts: the buffers on the way run a few MB ahead of the phone's reads.
            self.assertLess(seen[-1], 100, status)
        print("\nthe archive's status line: %s%% then %s%%" % tuple(seen), file=sys.stderr)
        self.assertGreater(seen[1], seen[0])
        for _ in range(100000):
            if not phone.recv(1 << 20):
                break
        phone.close()
        self.tree_until("one download complete", lambda t: len(t) > 3 and t[3].name == "1 download complete")
        self.assertIsNone(proc.poll())
    def test_files_handed_over_while_serving_show_in_the_windows_list_and_an_x_takes_one_out(self):
        proc = self.start(ENGLISH, self.files)
        self.tree_until("the serving screen", lambda t: len(t) == len(SERVING["en"]))
        self.assertEqual(probe("press", "Files (2)")[0], 0)
        children = self.tree_until("the list", lambda t: [c.says() for c in t[:len(SERVING_LIST)]]
                                   == said(SERVING_LIST))
        self.assertIn((ROLE["check"], "End when every file has been taken"), [c.says() for c in children])

        # Explorer's Send to hands a file to the serving window: its row and the line come.
        added = os.path.join(self.tmp, "añadido.txt")
        with open(added, "wb") as f:
            f.write(b"hello")
        handed = run([WINE_RUN, ARGS.program, "--add", windows_path(added)])
        self.assertEqual(handed.returncode, 0)
        row, line = (ROLE["item"], "añadido.txt, 5 B"), (ROLE["text"], "Added: añadido.txt")
        children = self.tree_until("the added file", lambda t: {row, line} <= {c.says() for c in t})
        self.assertIn((ROLE["button"], "Remove añadido.txt"), [c.says() for c in children])
        self.assertIn((ROLE["button"], "QR code"), [c.says() for c in children])
        # The README's picture of the list: the tree is built from the frame on the window.
        xdotool("mousemove", 1200, 1000)
        os.makedirs(DOCS, exist_ok=True)
        run(["import", "-window", self.window_of(proc), os.path.join(DOCS, "serving-list-en.png")])

        # Its X takes a file out of the share: its row goes, the line says so, the count follows.
        self.assertEqual(probe("press", "Remove notes.txt")[0], 0)
        removed = (ROLE["text"], "Removed: notes.txt")
        children = self.tree_until("the file taken out", lambda t: removed in [c.says() for c in t]
                                   and (ROLE["item"], "notes.txt, 3 B") not in [c.says() for c in t])
        self.assertEqual(probe("press", "QR code")[0], 0)
        children = self.tree_until("the QR code again", lambda t: (ROLE["button"], "Files (2)") in [c.says() for c in t])
        self.assertEqual(children[2].role, ROLE["graphic"])

    def test_at_144_dpi_each_child_lies_where_it_is_drawn(self):
        """The window at 150 %: children's rectangles are the screen's pixels, as the window draws them."""
        import e2e_window  # its throw-away prefix at a DPI
        prefix = e2e_window.WindowEndToEnd.scaled_prefix(self, 144)
        env = dict(os.environ, WINEPREFIX=prefix)
        proc = start_program(ARGS.program, self.files, wine=True, lang=ENGLISH, prefix=prefix)
        self.addCleanup(self.stop, proc)

        def scaled_tree():
            out = run([WINE_RUN, ARGS.probe, "tree"], env=env)
            return [Child(line) for line in out.stdout.decode("utf-8").splitlines() if line.startswith("child")]
        for _ in range(TRIES * 4):
            children = scaled_tree()
            if len(children) == len(SERVING["en"]):
                break
            time.sleep(PAUSE)
        self.assertEqual([c.says()[0] for c in children], [ROLE[r] for r, _ in SERVING["en"]])
        window = self.window_of(proc)
        geometry = dict(kv.split("=") for kv in xdotool("getwindowgeometry", "--shell", window))
        self.assertEqual(int(geometry["WIDTH"]), 480)
        end = children[4]
        # END SESSION spans the client area less the padding at both sides: 320 - 8 at 96 DPI.
        self.assertEqual(end.rect[2], 468, end.rect)
        self.assertEqual(end.rect[0], int(geometry["X"]) + 6, (end.rect, geometry))
        hit = run([WINE_RUN, ARGS.probe, "hit", str(end.id)], env=env).stdout.decode().split()
        self.assertEqual(hit, ["hit", str(end.id)])


class HighContrast(unittest.TestCase):
    # The scheme's colours (ui/window_contrast.h's roles) as screen_render sets them.
    WINDOW, TEXT, HIGHLIGHT, GRAY_TEXT = (0, 0, 0), (255, 255, 255), (26, 235, 255), (63, 242, 63)
    CHECK_INSIDE_AT, END_SESSION_EDGE_AT = (6, 416), (4, 382)  # clear of the tick; the button's left edge
    FIELD_ROW = (465, 495)

    def test_the_serving_screen_takes_the_systems_colours_and_the_qr_code_stays_black_on_white(self):
        proc = subprocess.Popen([WINE_RUN, ARGS.screen, "contrast", "60"], env=dict(os.environ, LANG=ENGLISH),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (proc.kill(), proc.wait()))
        xdotool("mousemove", 1200, 1000)
        window = None
        for _ in range(TRIES * 2):
            found = xdotool("search", "--all", "--onlyvisible", "--pid", proc.pid, "--name", "^FerryLinkScreen$")
            if found:
                window = found[0]
                break
            time.sleep(PAUSE)
        self.assertIsNotNone(window, "no window")
        tmp = tempfile.TemporaryDirectory(prefix="ferry-contrast-")
        self.addCleanup(tmp.cleanup)
        path = os.path.join(tmp.name, "contrast.png")
        for _ in range(TRIES):
            run(["import", "-window", str(window), path])
            decoded = run(["zbarimg", "--quiet", "--raw", path]).stdout.decode().strip()
            if decoded:
                break
            time.sleep(PAUSE)
        self.assertEqual(decoded, "http://192.168.1.23:9877", "a camera reads the QR code")
        raw = run(["convert", path, "-depth", "8", "rgb:-"]).stdout
        width = 320

        def pixel(at):
            i = 3 * (at[1] * width + at[0])
            return tuple(raw[i:i + 3])

        self.assertEqual(pixel((1, 1)), self.WINDOW, "the ground")
        self.assertEqual(pixel(self.END_SESSION_EDGE_AT), self.TEXT, "END SESSION's outline")
        self.assertEqual(pixel(self.CHECK_INSIDE_AT), self.HIGHLIGHT, "the ticked check box")
        gray = sum(1 for y in range(*self.FIELD_ROW) for x in range(width) if pixel((x, y)) == self.GRAY_TEXT)
        self.assertGreater(gray, 20, "the field's placeholder in gray text")
        os.makedirs(DOCS, exist_ok=True)
        shutil.copyfile(path, os.path.join(DOCS, "serving-contrast-en.png"))


def tools_missing():
    if not os.environ.get("DISPLAY"):
        return "no X display (DISPLAY is unset)"
    for tool in ("xdotool", "import", "convert", "zbarimg"):
        if not shutil.which(tool):
            return tool + " is not installed"
    return None


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True, help="access_probe.exe")
    parser.add_argument("--screen", required=True, help="screen_render.exe: screens drawn from given facts")
    ARGS, rest = parser.parse_known_args()
    missing = tools_missing()
    if missing:
        print("skipped: " + missing)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
