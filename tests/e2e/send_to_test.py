#!/usr/bin/env python3
"""Explorer's Send to and the one window, under wine and an X display: the idle screen's check box
puts FerryLink.lnk into the prefix's SendTo folder and takes it out again; `FerryLink.exe --add`
hands its files to the window already open (or opens one when there is none); forged and malformed
hand-overs change nothing; without LANG the window speaks wine's display language; a start with
files and no free port says so at once. Requests go to 127.0.0.1 only. Saves the idle screen's
screenshots with the Send to box in docs/.

Needs what e2e_window.py needs; exits 77 (skipped) without it."""
import argparse
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import e2e_window
from e2e_window import ACCENT, CHECK_LABEL_X, INK_SLACK, Program, tools_missing, xdotool
from ferry_e2e import DOCS, FIRST_PORT, PORT_TRIES, find_port, get, split, windows_path


def link_of(index, name):
    """The page's link to list entry `index`, showing `name`, as a pattern within that one link."""
    return r"href='/dl/%d(?:\?s=\w+)?' class='btn btn-download f' aria-label='[^']*'>(?:(?!</a>).)*>Descargar %s<" % (
        index, re.escape(name))


ARGS = None
# The empty idle screen's foot (ui/screens.cpp): the Send to box's row and the line under it.
SEND_TO_ROW, SEND_TO_FAILED_ROW = (392, 422), (426, 446)
SEND_TO_BOX_AT = (60, 407)  # on its label: a click there ticks the box
CHECK_INSIDE_AT = (6, 402)  # inside the square, clear of the tick
ACCENT_HOVER = (64, 160, 255)  # ticked under the pointer, which a click leaves there
IDLE_ROWS = {"heading": (4, 44), "add_files": (48, 93), "drop_hint": (97, 247), "receive_files": (251, 296)}
NOTE_ROW = (377, 397)  # under the list: "No free port from 9877 to 9976"
# `--add` to an open window exits within this: ten times the 0.7 s it takes under wine on a busy
# machine, most of it wine's start. One that got no answer would not exit at all but open a window.
HAND_OVER_LIMIT_S = 7.0


def probe(*args, env=None):
    out = subprocess.run([e2e_window.WINE_RUN, ARGS.probe, *args], env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=60)
    facts = dict(line.split(" ", 1) for line in out.stdout.decode().splitlines() if " " in line)
    return out.returncode, facts


def add(*paths):
    """`FerryLink.exe --add PATH...` as Explorer's Send to runs it: its exit status and seconds."""
    start = time.monotonic()
    proc = subprocess.Popen([e2e_window.WINE_RUN, ARGS.program, "--add", *[windows_path(p) for p in paths]],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return proc, start


def visible_ferrylink_windows():
    return xdotool("search", "--all", "--onlyvisible", "--name", "^FerryLink$")


class DisplayLanguageProgram(Program):
    """FerryLink with LANG unset and wine's locale from LC_ALL, not scripts/wine-run's C.UTF-8."""

    def __init__(self, test, lc_all):
        self.test, self.scale = test, 1
        env = dict(os.environ, LC_ALL=lc_all, WINEDEBUG="-all")
        env.pop("LANG", None)
        self.proc = subprocess.Popen(["wine", ARGS.program], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        test.addCleanup(self.kill)
        xdotool("mousemove", 1200, 1000)
        # Once in a while wine takes far longer than usual to show the first window of a process
        # started under another locale; how long is said, so that a slow start is seen as one.
        started = time.monotonic()
        self.window = self._find_window(tries=900)
        print("LC_ALL=%s: the window showed after %.1f s" % (lc_all, time.monotonic() - started), file=sys.stderr)


class SendToEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        out = e2e_window.wine(ARGS.probe, "texts").stdout.decode().split("\n")
        cls.widths = {k: float(v) for k, v in (line.split() for line in out if line.strip())}
        cls.exe = windows_path(os.path.abspath(ARGS.program))

    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="ferry-sendto-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name
        self.assertEqual(visible_ferrylink_windows(), [], "another FerryLink window is open")
        self.remove_shortcut()
        self.addCleanup(self.remove_shortcut)

    def remove_shortcut(self):
        _, facts = probe("sendto")
        unix = subprocess.run(["winepath", "-u", facts["path"]], capture_output=True, stdin=subprocess.DEVNULL,
                              env=dict(os.environ, WINEDEBUG="-all"), timeout=60).stdout.decode().strip()
        if unix and os.path.exists(unix):
            os.remove(unix)

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def label_matches(self, shot, key):
        """The Send to box's label, past the box's square, is as wide as the text `key`."""
        return abs(shot.ink_width(SEND_TO_ROW, CHECK_LABEL_X) - self.widths[key]) <= INK_SLACK

    def ticked(self, shot):
        return shot.pixel(CHECK_INSIDE_AT) in (ACCENT, ACCENT_HOVER)

    def save(self, shot, name):
        os.makedirs(DOCS, exist_ok=True)
        with open(shot.path, "rb") as f, open(os.path.join(DOCS, name), "wb") as out:
            out.write(f.read())

    def serving(self, paths, marker):
        program = Program(self, paths, lang="en_US.UTF-8")
        shot = program.shot_until("serving.png", lambda s: s.decode() is not None)
        port = find_port(program.proc, marker, owned=lambda p: shot.decode().endswith(":%d" % p))
        self.assertIsNotNone(port)
        return program, shot.decode(), port

    def test_ticking_puts_ferrylink_in_send_to_and_unticking_takes_it_out(self):
        program = Program(self, lang="en_US.UTF-8")
        shot = program.shot_until("unticked.png", lambda s: self.label_matches(s, "en.send_to_menu")
                                  and s.ink_width(IDLE_ROWS["drop_hint"]) > 0)
        self.assertFalse(self.ticked(shot))
        self.assertEqual(probe("sendto")[0], 2, "a shortcut before the click")

        program.click(SEND_TO_BOX_AT)
        program.shot_until("ticked.png", self.ticked)
        code, facts = probe("sendto")
        self.assertEqual(code, 0, facts)
        self.assertEqual(facts["target"].lower(), self.exe.lower())
        self.assertEqual(facts["arguments"], "--add")
        self.assertTrue(facts["path"].lower().endswith("\\sendto\\ferrylink.lnk"), facts["path"])
        program.kill()

        # A new window reads the folder: the box shows what is there. By keyboard it goes again.
        program = Program(self, lang="en_US.UTF-8")
        shot = program.shot_until("ticked-at-start.png", lambda s: self.ticked(s)
                                  and s.ink_width(IDLE_ROWS["drop_hint"]) > 0)
        self.assertEqual(shot.ink_width(SEND_TO_FAILED_ROW), 0, "a failure line")
        self.save(shot, "idle-sendto-en.png")
        program.keys("Tab", "Tab", "Tab")
        program.shot_until("box-focused.png", lambda s: s.count(ACCENT, SEND_TO_ROW, (18, 316)) > 100)
        program.keys("space")
        program.shot_until("unticked-again.png", lambda s: not self.ticked(s))
        self.assertEqual(probe("sendto")[0], 2, "the shortcut stayed")

    def test_add_hands_files_to_the_window_already_open(self):
        first = self.write("primero.txt", b"first\n")
        program, url, port = self.serving([first], "primero.txt")
        contents = {"x.pdf": os.urandom(3000), "Fotos/b.jpg": b"b", "Fotos/a.jpg": b"a"}
        for name, data in contents.items():
            self.write(name, data)

        proc, start = add(os.path.join(self.tmp, "x.pdf"), os.path.join(self.tmp, "Fotos"))
        self.addCleanup(lambda: (proc.kill(), proc.wait()))  # had it opened a window of its own
        code = proc.wait(timeout=30)
        took = time.monotonic() - start
        print("\n--add to the open window: exited after %.2f s" % took, file=sys.stderr)
        self.assertEqual(code, 0)
        self.assertLess(took, HAND_OVER_LIMIT_S)
        self.assertEqual(proc.stdout.read(), b"")
        proc.stdout.close()

        # The first window serves them after its own file, a folder giving its files in name
        # order; the address and the QR code stay, and no second window came.
        page = split(get(port, "/"))[1].decode()
        for i, name in enumerate(["primero.txt", "x.pdf", "a.jpg", "b.jpg"]):
            self.assertRegex(page, link_of(i, name))
        self.assertEqual(split(get(port, "/dl/1"))[1], contents["x.pdf"])
        self.assertEqual(program.shot_until("after-add.png", lambda s: s.decode() is not None).decode(), url)
        self.assertEqual(visible_ferrylink_windows(), [program.window])
        get(port, "/shutdown")
        self.assertEqual(program.wait_exit(), 0)

    def test_add_with_no_window_open_starts_one_as_files_on_the_command_line_do(self):
        path = self.write("solo.txt", b"solo\n")
        proc, _ = add(path)
        self.addCleanup(lambda: (proc.kill(), proc.wait(), proc.stdout.close()))
        port = find_port(proc, "solo.txt")
        self.assertIsNotNone(port, "no window served the file")
        # The server starts before the window shows.
        for _ in range(300):
            if visible_ferrylink_windows() or proc.poll() is not None:
                break
            time.sleep(0.1)
        self.assertIsNone(proc.poll())
        self.assertEqual(len(visible_ferrylink_windows()), 1)
        self.assertEqual(split(get(port, "/dl/0"))[1], b"solo\n")
        get(port, "/shutdown")
        self.assertEqual(proc.wait(timeout=30), 0)

    def test_forged_and_malformed_hand_overs_change_nothing(self):
        first = self.write("primero.txt", b"first\n")
        program, _, port = self.serving([first], "primero.txt")
        handed = windows_path(self.write("entregado.txt", b"handed\n"))
        before = split(get(port, "/"))[1]
        for how in ("other-class", "no-sender", "other-kind", "bad-tag", "bad-utf8", "no-nul", "too-long",
                    "too-many"):
            with self.subTest(how=how):
                code, facts = probe("hand-over", how, handed)
                self.assertEqual((code, facts.get("answer")), (0, "0"))
        time.sleep(0.2)  # a few frames: whatever was taken would be listed by now
        self.assertEqual(split(get(port, "/"))[1], before)
        # The same path from the hand-over's own class, well formed, is taken: the forgeries
        # differed from it only where they say.
        self.assertEqual(probe("hand-over", "valid", handed), (0, {"answer": "1"}))
        for _ in range(50):
            if b"entregado.txt" in get(port, "/"):
                break
            time.sleep(0.1)
        self.assertRegex(get(port, "/").decode(), link_of(1, "entregado.txt"))
        get(port, "/shutdown")
        self.assertEqual(program.wait_exit(), 0)

    def test_without_lang_the_window_speaks_the_display_language(self):
        for lc_all, lang, langid in (("es_ES.UTF-8", "es", "0x0c0a"), ("en_US.UTF-8", "en", "0x0409")):
            with self.subTest(lc_all=lc_all):
                env = dict(os.environ, LC_ALL=lc_all)
                env.pop("LANG", None)
                out = subprocess.run(["wine", ARGS.probe, "language"], env=dict(env, WINEDEBUG="-all"),
                                     capture_output=True, stdin=subprocess.DEVNULL, timeout=60).stdout.decode()
                facts = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
                print("\nLC_ALL=%s: GetUserDefaultUILanguage 0x%s, %s" % (lc_all, facts["langid"][2:], facts["name"]),
                      file=sys.stderr)
                self.assertEqual(facts, {"langid": langid, "name": lang})
                program = DisplayLanguageProgram(self, lc_all)
                shot = program.shot_until("idle-%s.png" % lang, lambda s: s.ink_width(IDLE_ROWS["drop_hint"]) > 0)
                e2e_window.WindowEndToEnd.assert_language(self, shot, lang, IDLE_ROWS, self.widths)
                other = "en" if lang == "es" else "es"
                self.assertTrue(self.label_matches(shot, lang + ".send_to_menu"))
                self.assertFalse(self.label_matches(shot, other + ".send_to_menu"))
                if lang == "es":
                    self.save(shot, "idle-sendto-es.png")
                program.kill()

    def test_with_every_port_taken_a_start_with_files_says_so_at_once(self):
        held = []
        self.addCleanup(lambda: [s.close() for s in held])
        for port in range(FIRST_PORT, FIRST_PORT + PORT_TRIES):
            s = socket.socket()
            # Bound over a closed connection's TIME_WAIT too, which wine's bind would reuse.
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                s.bind(("0.0.0.0", port))
                s.listen(1)
                held.append(s)
            except OSError:
                s.close()  # listened on already: taken all the same
        program = Program(self, [self.write("informe.pdf", b"%PDF")], lang="en_US.UTF-8")
        # Said in the first frames, with no click: under the list, in the accent.
        shot = program.shot_until("no-free-port.png", lambda s: s.ink_width(NOTE_ROW) > 0, tries=20)
        self.assertLessEqual(abs(shot.ink_width(NOTE_ROW) - self.widths["en.no_free_port"]), INK_SLACK)
        self.assertGreater(shot.count(ACCENT, NOTE_ROW), 20)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    ARGS, rest = parser.parse_known_args()
    e2e_window.ARGS = ARGS  # Program starts ARGS.program
    missing = tools_missing()
    if missing:
        print("skipped: " + missing)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
