#!/usr/bin/env python3
"""The open page and its session, in headless Chromium at a phone's size: under wine a file handed
to the open window with --add shows on the open page without a reload; a page whose window is
minimised lets go of its event stream and takes it up again when shown, catching up on what it
missed; the end-session link asks first and only END ends the session; when the session ends the
open page takes its buttons away, and its links, asked of the next session, get 410 and never a
file. Runs FerryLink.exe under wine (--wine), or the native build, where no window takes --add."""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest

import phone_page_test as phone
from ferry_e2e import WINE_RUN, find_port, get, split, start_program, windows_path

ARGS = None
FOLLOW_SECONDS = 1.0  # an open page shows a change to the list within this
HIDDEN_SECONDS = 1.0  # a hidden page closes its stream within this
WAIT_SECONDS = 30  # bounds every other wait: ten times what it takes under wine on a busy machine
LINKS = "[...document.querySelectorAll('a[href^=\"/dl/\"]')].map(a => a.getAttribute('href'))"
NAMES = "[...document.querySelectorAll('a[href^=\"/dl/\"] .fn')].map(e => e.innerText)"
ARCHIVE = "(document.querySelector('a.btn-all') || {innerText: ''}).innerText"
DIALOG = """(() => {
  const d = document.querySelector('[role=dialog]');
  return d && {modal: d.getAttribute('aria-modal'), text: d.innerText,
               buttons: [...d.querySelectorAll('button')].map(b => b.innerText),
               focused: document.activeElement.innerText};
})()"""


class Program:
    """FerryLink with files; its port is the one whose page names the marker file."""

    def __init__(self, paths, marker):
        self.proc = start_program(ARGS.program, paths, ARGS.wine, stdout=subprocess.DEVNULL)
        self.port = find_port(self.proc, marker)
        if self.port is None:
            self.kill()
            raise AssertionError("FerryLink never served its page (exit status %s)" % self.proc.poll())

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def streams(self):
        """The connections open to its port, as the server's side of them: the page's stream,
        since every other answer closes its connection."""
        count = 0
        with open("/proc/net/tcp", encoding="ascii") as f:
            for line in f.read().splitlines()[1:]:
                fields = line.split()
                count += int(fields[1].split(":")[1], 16) == self.port and fields[3] == "01"  # ESTABLISHED
        return count


def add_to_window(path):
    """`FerryLink.exe --add PATH` as Explorer's Send to runs it; its exit status."""
    return subprocess.run([WINE_RUN, ARGS.program, "--add", windows_path(path)], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WAIT_SECONDS).returncode


class PageSession(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ferry-page-session-")
        self.files = os.path.join(self.tmp.name, "files")
        os.mkdir(self.files)
        self.marker = "sesión-%d.txt" % os.getpid()
        self.program = Program([self.write(self.marker), self.write("informe.pdf")], self.marker)
        self.browser, self.tab = phone.open_phone(self.tmp.name)
        self.open_page(self.program.port)

    def tearDown(self):
        self.browser.close()
        self.program.kill()
        self.tmp.cleanup()

    def write(self, name, data=None):
        path = os.path.join(self.files, name)
        with open(path, "wb") as f:
            f.write(data if data is not None else (name * 100).encode("utf-8"))
        return path

    def open_page(self, port, path="/"):
        self.browser.call("Network.setExtraHTTPHeaders", {"headers": {"Accept-Language": "en-US,en;q=0.9"}},
                          session=self.tab)
        self.browser.pending.clear()
        answer = self.browser.call("Page.navigate", {"url": "http://127.0.0.1:%d%s" % (port, path)},
                                   session=self.tab)
        self.assertNotIn("errorText", answer)
        self.browser.event("Page.loadEventFired", self.tab)

    def evaluate(self, expression):
        result = self.browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                                   session=self.tab)
        self.assertNotIn("exceptionDetails", result, expression)
        return result["result"].get("value")

    def until(self, ready, what, seconds=WAIT_SECONDS):
        """Seconds until ready() held, looking every 20 ms; fails past `seconds`."""
        start = time.monotonic()
        while not ready():
            if time.monotonic() - start > seconds:
                raise AssertionError("not within %g s: %s" % (seconds, what))
            time.sleep(0.02)
        return time.monotonic() - start

    def window_state(self, state):
        window = self.browser.call("Browser.getWindowForTarget", {}, session=self.tab)["windowId"]
        self.browser.call("Browser.setWindowBounds", {"windowId": window, "bounds": {"windowState": state}})

    def key(self, name, code):
        """A key pressed and let go; Enter with its character, which a button takes as a click."""
        down = {"type": "keyDown", "text": "\r"} if name == "Enter" else {"type": "rawKeyDown"}
        for event in (down, {"type": "keyUp"}):
            event.update({"key": name, "code": name, "windowsVirtualKeyCode": code})
            self.browser.call("Input.dispatchKeyEvent", event, session=self.tab)

    def test_a_a_file_added_on_the_pc_shows_on_the_open_page(self):
        if not ARGS.wine:
            self.skipTest("the native build has no window to hand a file to")
        self.evaluate("window.lists = 0; document.addEventListener('filelist', () => window.lists++)")
        self.assertEqual(len(self.evaluate(LINKS)), 2)
        self.assertTrue(self.evaluate(ARCHIVE).startswith("Download all (2 files)"), self.evaluate(ARCHIVE))
        stamp = self.evaluate(LINKS)[0].split("?s=")[1]
        self.assertEqual(add_to_window(self.write("añadido.txt")), 0)
        took = self.until(lambda: len(self.evaluate(LINKS)) == 3, "the added file on the open page")
        print("\nan added file on the open page %.2f s after --add ended" % took, file=sys.stderr)
        self.assertLessEqual(took, FOLLOW_SECONDS)
        self.assertEqual(self.evaluate(NAMES)[2], "Download añadido.txt")
        self.assertEqual(self.evaluate(LINKS)[2], "/dl/2?s=" + stamp)
        self.until(lambda: self.evaluate(ARCHIVE).startswith("Download all (3 files)"), "the archive's button")
        self.assertGreaterEqual(self.evaluate("window.lists"), 1, "no 'filelist' event")
        head, body = split(get(self.program.port, self.evaluate(LINKS)[2]))
        self.assertTrue(head.startswith("HTTP/1.1 200 OK"), head)
        self.assertEqual(body, ("añadido.txt" * 100).encode("utf-8"))

        # A picture added while serving gets its thumbnail on the open page.
        picture = os.path.join(self.files, "nueva.jpg")
        subprocess.run(["convert", "-size", "300x200", "gradient:#3a7bd5-#f4d03f", picture], check=True)
        self.assertEqual(add_to_window(picture), 0)
        self.until(lambda: len(self.evaluate(LINKS)) == 4, "the added picture on the open page")
        self.until(lambda: self.evaluate("(i => !!i && i.complete && i.naturalWidth > 0)(document.querySelector("
                                         "'a[href^=\"/dl/3?\"] img'))"), "the added picture's thumbnail")

    def test_b_a_hidden_page_lets_go_of_its_stream_and_catches_up_when_shown(self):
        self.until(lambda: self.program.streams() == 1, "the page's stream")
        for _ in range(2):
            self.window_state("minimized")
            self.assertTrue(self.evaluate("document.hidden"))
            took = self.until(lambda: self.program.streams() == 0, "the hidden page's stream closed")
            print("\na hidden page closed its stream after %.2f s" % took, file=sys.stderr)
            self.assertLessEqual(took, HIDDEN_SECONDS)
            if ARGS.wine:
                self.assertEqual(add_to_window(self.write("mientras-%d.txt" % len(self.evaluate(LINKS)))), 0)
            self.window_state("normal")
            self.assertFalse(self.evaluate("document.hidden"))
            self.until(lambda: self.program.streams() == 1, "the shown page's stream again")
        if ARGS.wine:
            self.until(lambda: len(self.evaluate(LINKS)) == 4, "what the hidden page missed")
        # The fetch that caught up may still be closing: then one stream stays, never two.
        self.until(lambda: self.program.streams() == 1, "one stream, and only one")

    def test_c_the_end_session_link_asks_first_and_only_end_ends(self):
        self.evaluate("document.querySelector('a[href=\"/shutdown\"]').focus()")
        self.key("Enter", 13)
        self.assertEqual(self.evaluate(DIALOG), {"modal": "true", "text": "End the session for every phone?\n\nCANCEL\nEND",
                                                 "buttons": ["CANCEL", "END"], "focused": "CANCEL"})
        self.key("Tab", 9)
        self.assertEqual(self.evaluate("document.activeElement.innerText"), "END")
        self.key("Tab", 9)
        self.assertEqual(self.evaluate("document.activeElement.innerText"), "CANCEL", "the focus left the dialog")
        self.key("Escape", 27)
        self.assertIsNone(self.evaluate(DIALOG))
        self.assertEqual(self.evaluate("document.activeElement.getAttribute('href')"), "/shutdown")
        self.evaluate("document.querySelector('a[href=\"/shutdown\"]').click()")
        self.evaluate("document.querySelector('[role=dialog] button').click()")  # CANCEL
        self.assertIsNone(self.evaluate(DIALOG))
        self.assertIn(self.marker.encode("utf-8"), get(self.program.port, "/"), "the session ended without END")
        self.assertIsNone(self.program.proc.poll())

        self.evaluate("document.querySelector('a[href=\"/shutdown\"]').click()")
        self.key("Tab", 9)
        self.browser.pending.clear()
        self.key("Enter", 13)  # END
        self.browser.event("Page.loadEventFired", self.tab)
        self.assertEqual(self.evaluate("location.pathname"), "/shutdown")
        self.assertEqual(self.evaluate("document.body.innerText").strip(), "SESSION TERMINATED")
        self.assertEqual(self.program.proc.wait(timeout=WAIT_SECONDS), 0)

    def test_d_an_ended_sessions_page_loses_its_buttons_and_its_links_take_nothing(self):
        old_links = self.evaluate(LINKS)
        self.assertTrue(all("?s=" in link for link in old_links), old_links)
        get(self.program.port, "/shutdown")
        self.assertEqual(self.program.proc.wait(timeout=WAIT_SECONDS), 0)
        self.until(lambda: self.evaluate("document.querySelectorAll('a[href^=\"/dl/\"], a.btn-all, "
                                         "a[href=\"/shutdown\"]').length") == 0, "the buttons gone")
        self.assertIn("SESSION TERMINATED", self.evaluate("document.body.innerText"))

        # The next session; on the same port if it is free again, as it usually is.
        marker = "nueva-%d.txt" % os.getpid()
        self.program = Program([self.write(marker), self.write("otra.txt")], marker)
        for link in old_links:
            head, body = split(get(self.program.port, link))
            self.assertTrue(head.startswith("HTTP/1.1 410 Gone"), head)
            self.assertNotIn(b"nueva", body)
            self.assertNotIn(b"otra", body)
        self.open_page(self.program.port, old_links[0])
        self.assertEqual(self.evaluate("document.body.innerText").strip(),
                         "This page is from a session that has ended: scan the new code")
        self.open_page(self.program.port)
        new_links = self.evaluate(LINKS)
        self.assertNotEqual(new_links[0].split("?s=")[1], old_links[0].split("?s=")[1])
        head, body = split(get(self.program.port, new_links[0]))
        self.assertTrue(head.startswith("HTTP/1.1 200 OK"), head)
        self.assertEqual(body, (marker * 100).encode("utf-8"))
        self.assertTrue(split(get(self.program.port, "/dl/0"))[0].startswith("HTTP/1.1 200 OK"), "without a stamp")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--wine", action="store_true")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
