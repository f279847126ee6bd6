#!/usr/bin/env python3
"""Texts both ways, end to end: FerryLink.exe under wine on the X display, its session started by
RECEIVE FILES in its window, and headless Chromium at a phone's size on the pages it serves.

PC to phone: texts typed into the window's field (SEND clicked, or Enter) show on pages already
open within 1 s and without a reload, on pages opened later too, newest first; the event stream
carries them; COPY on the page; http(s) links tappable, nothing else markup. Phone to PC: a text
sent from the keyed page shows in the window's bottom row, whose COPY puts it on the Windows
clipboard (read back through X) and whose OPEN, drawn only for one http(s) link, opens it only
when clicked (the prefix's browser is a recorder for the time of the test). Refused texts show
nowhere. The page's words in Spanish and English. Saves docs/serving-text-phone-en.png. Requests
go to 127.0.0.x only.

Needs what e2e_window.py needs, chromium and xclip; exits 77 (skipped) without them."""
import argparse
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

import e2e_window
import phone_page_test as phone
from e2e_window import BUTTON, INK_SLACK, Program, tools_missing, xdotool
from ferry_e2e import DOCS, WINE_RUN, exchange, split

ARGS = None
TEXT_WAIT_S = 1.0  # a text sent from the window is on every open page within this
POLL_S = 0.02
WINDOW_WAIT_TRIES = 50  # screenshots (about 0.1 s apart) before the window must show a phone's text
OPEN_WAIT_S = 10  # for the recorder to be run after OPEN: wine starts winebrowser, which starts it
NOTHING_OPENED_S = 1.5  # after a click where no OPEN is drawn, nothing may have started by then
STRANGER = "127.0.0.66"  # wrong keys count against an address: never the browser's 127.0.0.1
LIMIT = 65536  # bytes of UTF-8 in one text (TEXT_LIMIT in core/text_shelf.h)
MAX_SERVING_HEIGHT = 534
TOO_LONG = {"en": "Too long: a text holds at most 64 KB", "es": "Demasiado largo: un texto admite hasta 64 KB"}
WORDS = {  # core/texts.cpp: the page's words
    "en": {"from_pc": "Texts from the PC", "copy": "COPY", "copied": "Copied", "to_pc": "Send text to the PC",
           "placeholder": "Text or link", "send": "SEND", "sent": "Sent"},
    "es": {"from_pc": "Textos del PC", "copy": "COPIAR", "copied": "Copiado", "to_pc": "Enviar texto al PC",
           "placeholder": "Texto o enlace", "send": "ENVIAR", "sent": "Enviado"},
}
# Where the serving screen's parts lie once it has grown for the texts (ui/screens.cpp).
RECEIVE_FILES_AT = phone.RECEIVE_FILES_AT
FIELD_AT, SEND_AT = None, None
PHONE_ROW = None  # (y0, y1) of the phone's newest text
PHONE_TEXT_X = None  # (x0, x1) of the text's cell in that row
COPY_RECT, OPEN_RECT = None, None  # (x0, y0, x1, y1) of the window's COPY and OPEN

TEXTS = """[...document.querySelectorAll('#tx-list .tx-item')].map(i => ({
  text: i.querySelector('.tx-text').textContent,
  links: [...i.querySelectorAll('.tx-text a')].map(a => [a.getAttribute('href'), a.target, a.rel, a.textContent]),
  markup: [...i.querySelectorAll('.tx-text *')].filter(e => e.tagName != 'A').length,
  note: (i.querySelector('.tx-note') || {textContent: ''}).textContent}))"""
SECTION_SHOWN = """(() => { const s = document.getElementById('tx');
  return !!s && !s.hidden && s.getClientRects().length > 0 && getComputedStyle(s).display != 'none'; })()"""
WORDS_SHOWN = """(() => { const t = s => (document.querySelector(s) || {textContent: null}).textContent.trim();
  const input = document.getElementById('tx-input');
  return {from_pc: t('#tx h2'), copy: t('#tx-list .tx-item button.tx-copy'), to_pc: t('#tx-send h2'),
          placeholder: input ? input.placeholder : null, send: t('#tx-go')}; })()"""
STATE = "(document.getElementById('tx-state') || {textContent: null}).textContent.trim()"


def center(rect):
    return ((rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2)


def clipboard():
    """The X clipboard's text as bytes (wine hands the Windows clipboard to X), None when empty."""
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-target", "UTF8_STRING"],
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    return out.stdout if out.returncode == 0 else None


def visible_windows():
    return set(xdotool("search", "--all", "--onlyvisible", "--name", "."))


class BrowserRecorder:
    """The wine prefix's web browser for the time of the test: wine's shell opens http(s) links with
    winebrowser, which runs the programs its registry value names; here a script that writes each
    URL it is given into a file."""
    KEY = r"HKCU\Software\Wine\WineBrowser"

    def __init__(self, folder):
        self.log = os.path.join(folder, "opened")
        script = os.path.join(folder, "browser")
        with open(script, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % self.log)
        os.chmod(script, 0o755)
        query = self.reg("query", self.KEY, "/v", "Browsers")
        self.before = None
        if query.returncode == 0:  # "    Browsers    REG_SZ    value"
            line = [l for l in query.stdout.decode().splitlines() if "REG_SZ" in l]
            self.before = line[0].split("REG_SZ", 1)[1].strip() if line else None
        if self.reg("add", self.KEY, "/v", "Browsers", "/t", "REG_SZ", "/d", script, "/f").returncode != 0:
            raise AssertionError("could not set the prefix's browser")

    @staticmethod
    def reg(*args):
        return subprocess.run([WINE_RUN, "reg", *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def opened(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def close(self):
        if self.before is None:
            self.reg("delete", self.KEY, "/v", "Browsers", "/f")
        else:
            self.reg("add", self.KEY, "/v", "Browsers", "/t", "REG_SZ", "/d", self.before, "/f")


class EventStream:
    """GET /events read as EventSource reads it: (id, text) for each event, the text decoded from
    its base64."""

    def __init__(self, port, last_id=None, source=None):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10,
                                             source_address=(source, 0) if source else None)
        extra = "Last-Event-ID: %s\r\n" % last_id if last_id else ""
        self.sock.sendall(("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % extra).encode())
        self.buffer = b""
        self.head = None

    def read(self, events, seconds=10):
        """The head, the body's start and the first `events` events (comments left out), or what
        came within the seconds."""
        deadline = time.monotonic() + seconds
        found = []
        while time.monotonic() < deadline:
            if self.head is None and b"\r\n\r\n" in self.buffer:
                head, _, self.buffer = self.buffer.partition(b"\r\n\r\n")
                self.head = head.decode("utf-8")
                self.start = self.buffer[:16]
            if self.head is not None:
                blocks = self.buffer.split(b"\n\n")
                found = [b for b in blocks[:-1] if b.startswith(b"id:")]
                if len(found) >= events:
                    break
            self.sock.settimeout(max(deadline - time.monotonic(), 0.01))
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                break
            if not data:
                break
            self.buffer += data
        out = []
        for block in found:
            fields = dict(line.split(b": ", 1) for line in block.split(b"\n"))
            out.append((fields[b"id"].decode(), base64.b64decode(fields[b"data"]).decode("utf-8")))
        return out

    def close(self):
        self.sock.close()


class TextsTest(phone.PhoneTest):
    """One browser for the class; each test starts its own FerryLink.exe in English, receiving."""

    @classmethod
    def setUpClass(cls):
        out = e2e_window.wine(ARGS.probe, "texts").stdout.decode().split("\n")
        cls.widths = {k: float(v) for k, v in (line.split() for line in out if line.strip())}
        cls.folder = tempfile.TemporaryDirectory(prefix="ferry-texts-")
        cls.browser, cls.tab = phone.open_phone(cls.folder.name)
        cls.posts = []  # the URLs of the POSTs the browser sent

        def watch(message):
            if message.get("method") == "Network.requestWillBeSent":
                request = message["params"]["request"]
                if request["method"] == "POST":
                    cls.posts.append(request["url"])
            return False

        cls.browser.watch = watch

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.folder.cleanup()

    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="ferry-texts-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name
        self.program = Program(self, lang="en_US.UTF-8")
        self.program.shot_until("idle.png", lambda s: s.ink_width(phone.HINT_ROW) > 0)
        self.program.click(RECEIVE_FILES_AT)
        xdotool("mousemove", 1200, 1000)
        shot = self.program.shot_until("serving.png", lambda s: s.decode() is not None)
        url = urllib.parse.urlsplit(shot.decode())
        self.port, self.keyed = url.port, url.path
        self.assertRegex(self.keyed, r"^/r/[2-9a-hjkmnp-z]{10}$")
        self.key = self.keyed[3:]

    def tearDown(self):
        get_quietly(self.port, "/shutdown")

    # ---- the window ----

    def type_in_window(self, text, enter=False):
        """Clicks the window's field, types the text as a person does, and sends it by SEND or by
        Enter; the time of the click or key that sent it."""
        self.program.click(FIELD_AT)
        xdotool("windowfocus", "--sync", self.program.window)
        xdotool("type", "--delay", 30, text)
        sent_at = time.monotonic()
        if enter:
            xdotool("key", "Return")
        else:
            self.program.click(SEND_AT)
        xdotool("mousemove", 1200, 1000)
        return sent_at

    def phone_row(self, shot):
        return bytes(shot.rgb[3 * PHONE_ROW[0] * shot.width:3 * PHONE_ROW[1] * shot.width])

    def button_pixels(self, shot, rect):
        return shot.count(BUTTON, (rect[1], rect[3]), (rect[0], rect[2]))

    def window_shows(self, name, text):
        """The screenshot once the phone's row shows `text`: its ink in the text's cell as wide as
        the text (cut to the cell when longer)."""
        width = float(e2e_window.wine(ARGS.probe, "width", text).stdout.decode().strip())
        cell = PHONE_TEXT_X[1] - PHONE_TEXT_X[0]
        want = min(width, cell)
        return self.program.shot_until(name, lambda s: abs(s.ink_width(PHONE_ROW, PHONE_TEXT_X[0]) - want)
                                       <= INK_SLACK, tries=WINDOW_WAIT_TRIES)

    # ---- the page ----

    def click_element(self, tab, selector, index=0):
        """A finger's tap, as the mouse's press and release on the element's centre."""
        at = self.evaluate(phone.ELEMENT_CENTRE % (json.dumps(selector), index), tab)
        self.assertIsNotNone(at, selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.browser.call("Input.dispatchMouseEvent", {"type": kind, "x": at[0], "y": at[1], "button": "left",
                                                           "clickCount": 1}, session=tab)

    def send_from_page(self, tab, text):
        """Types the text into the keyed page's box as a keyboard's input would, and taps SEND."""
        self.evaluate("document.getElementById('tx-input').value = ''; document.getElementById('tx-input').focus()",
                      tab)
        self.browser.call("Input.insertText", {"text": text}, session=tab)
        self.click_element(tab, "#tx-go")

    def state_when(self, tab, states, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            state = self.evaluate(STATE, tab)
            if state in states:
                return state
            time.sleep(0.05)
        return self.evaluate(STATE, tab)


def get_quietly(port, path):
    try:
        exchange(port, "GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % path, timeout=10)
    except OSError:
        pass


class PcToPhone(TextsTest):
    def test_texts_typed_in_the_window_reach_every_open_page_newest_first(self):
        tag = os.getpid()
        # Sent in this order; the page and the stream keep them as they were typed.
        sent = [
            ("hola ñ %d" % tag, False),
            ("¡vale! 😀 שלום مرحبا %d" % tag, True),  # by Enter; emoji and right-to-left text
            ("<b>x</b> mira https://127.0.0.1:9/a?b=1&c=%d y http://127.0.0.1:9/y" % tag, False),
            ("javascript:alert(1) %d" % tag, True),
        ]
        self.assertFalse(self.load(self.port, "en", SECTION_SHOWN), "the texts' section shows before any text came")
        self.evaluate("window.sameDocument = 1")
        keyed = phone.phone_tab(self.browser)
        self.load(self.port, "es", "1", self.keyed, tab=keyed)

        for i, (text, enter) in enumerate(sent):
            sent_at = self.type_in_window(text, enter)
            # Polled on both pages until the text is first, at most TEXT_WAIT_S from the send.
            waiting = {self.tab, keyed}
            while waiting and time.monotonic() < sent_at + TEXT_WAIT_S:
                for tab in list(waiting):
                    texts = self.evaluate(TEXTS, tab)
                    if texts and texts[0]["text"] == text:
                        waiting.discard(tab)
                time.sleep(POLL_S)
            took = time.monotonic() - sent_at
            self.assertFalse(waiting, "text %d not on the %s page within %.1f s (%.2f s): %s" % (
                i, "open" if self.tab in waiting else "keyed", TEXT_WAIT_S, took,
                self.evaluate(TEXTS, list(waiting)[0])))
        newest_first = [text for text, _ in reversed(sent)]
        for tab in (self.tab, keyed):
            self.assertEqual([t["text"] for t in self.evaluate(TEXTS, tab)], newest_first)
        self.assertEqual(self.evaluate("window.sameDocument"), 1, "the page was reloaded")
        self.assertTrue(self.evaluate(SECTION_SHOWN))

        # Links open in a new tab with their whole address; nothing else became markup.
        items = self.evaluate(TEXTS)
        link = "https://127.0.0.1:9/a?b=1&c=%d" % tag
        self.assertEqual(items[1]["links"], [[link, "_blank", "noopener noreferrer", link],
                                             ["http://127.0.0.1:9/y", "_blank", "noopener noreferrer",
                                              "http://127.0.0.1:9/y"]])
        for item in items:
            self.assertEqual(item["markup"], 0, item)
        self.assertEqual(items[0]["links"], [], "a javascript: text became a link")
        self.assertEqual(items[2]["links"], [])

        # COPY, tapped on each page, in its language.
        for tab, lang in ((self.tab, "en"), (keyed, "es")):
            self.click_element(tab, "#tx-list .tx-item button.tx-copy", 2)
            self.browser.wait_until(lambda: self.evaluate(TEXTS, tab)[2]["note"].strip(), 5, "COPY's note")
            self.assertEqual(self.evaluate(TEXTS, tab)[2]["note"].strip(), WORDS[lang]["copied"])
            words = self.evaluate(WORDS_SHOWN, tab)
            self.assertEqual((words["from_pc"], words["copy"]), (WORDS[lang]["from_pc"], WORDS[lang]["copy"]))

        # A page opened now shows what was sent, newest first.
        later = self.load(self.port, "en", TEXTS)
        self.assertEqual([t["text"] for t in later], newest_first)

        # The stream: oldest first, each id once; after an id, only what is newer.
        stream = EventStream(self.port, source="127.0.0.2")
        events = stream.read(len(sent))
        stream.close()
        head = stream.head.split("\r\n")
        self.assertEqual(head[0], "HTTP/1.1 200 OK")
        fields = phone.headers_of(stream.head)
        self.assertEqual(fields.get("content-type"), "text/event-stream")
        self.assertNotIn("content-length", fields)
        self.assertTrue(stream.start.startswith(b"retry: 3000\n\n"), stream.start)
        self.assertEqual([text for _, text in events], [text for text, _ in sent])
        self.assertEqual(len({i for i, _ in events}), len(sent))
        stream = EventStream(self.port, last_id=events[1][0], source="127.0.0.3")
        later_events = stream.read(len(sent) - 2, seconds=3)
        stream.close()
        self.assertEqual(later_events, events[2:])


class PhoneToPc(TextsTest):
    def setUp(self):
        super().setUp()
        self.recorder = BrowserRecorder(self.tmp)
        self.addCleanup(self.recorder.close)

    def test_a_text_from_the_keyed_page_shows_in_the_window_and_its_copy_reaches_the_clipboard(self):
        probe = dict(line.split(" ", 1) for line in e2e_window.wine(ARGS.probe, "window").stdout.decode().splitlines())
        height = int(probe["client"].split("x")[1])
        self.assertGreater(height, e2e_window.HEIGHT, "the serving screen did not grow for the texts")
        self.assertLessEqual(height, MAX_SERVING_HEIGHT)
        page = self.load(self.port, "en", WORDS_SHOWN, self.keyed)
        self.assertEqual((page["to_pc"], page["placeholder"], page["send"]),
                         (WORDS["en"]["to_pc"], WORDS["en"]["placeholder"], WORDS["en"]["send"]))
        none_yet = self.window_shows("none-yet.png", "Texts from the phone appear here")
        self.assertEqual(self.button_pixels(none_yet, OPEN_RECT), 0, "OPEN before any text")

        text = "cañón 😀 שלום مرحبا %d" % os.getpid()
        self.send_from_page(self.tab, text)
        self.assertEqual(self.state_when(self.tab, {WORDS["en"]["sent"]}), WORDS["en"]["sent"])
        shot = self.window_shows("from-phone.png", text)
        self.assertGreater(self.button_pixels(shot, COPY_RECT), 0, "no COPY")
        self.assertEqual(self.button_pixels(shot, OPEN_RECT), 0, "OPEN for a text that is no link")
        self.program.click(center(COPY_RECT))
        xdotool("mousemove", 1200, 1000)
        for _ in range(50):
            if clipboard() == text.encode("utf-8"):
                break
            time.sleep(0.1)
        self.assertEqual(clipboard(), text.encode("utf-8"))

    def test_open_shows_only_for_one_http_link_and_opens_it_only_when_clicked(self):
        link = "http://127.0.0.1:9/receta?a=1&b=%d" % os.getpid()
        self.load(self.port, "en", "1", self.keyed)
        self.send_from_page(self.tab, link)
        self.assertEqual(self.state_when(self.tab, {WORDS["en"]["sent"]}), WORDS["en"]["sent"])
        shot = self.window_shows("link.png", link)
        self.assertGreater(self.button_pixels(shot, OPEN_RECT), 0, "no OPEN for a link")
        os.makedirs(DOCS, exist_ok=True)
        shutil.copyfile(shot.path, os.path.join(DOCS, "serving-text-phone-en.png"))
        time.sleep(NOTHING_OPENED_S)
        self.assertEqual(self.recorder.opened(), [], "a browser started before OPEN")
        self.program.click(center(OPEN_RECT))
        xdotool("mousemove", 1200, 1000)
        deadline = time.monotonic() + OPEN_WAIT_S
        while not self.recorder.opened() and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(NOTHING_OPENED_S)  # a second start would have come by now
        self.assertEqual(self.recorder.opened(), [link])

        # Anything but exactly one http(s) link gets no OPEN, and a click where it would be opens nothing.
        before = visible_windows()
        for text in ("javascript:alert(1)", "file:///C:/windows/win.ini", "ftp://127.0.0.1/x",
                     "mira http://127.0.0.1:9/x", "http://127.0.0.1:9/a http://127.0.0.1:9/b"):
            with self.subTest(text=text):
                self.send_from_page(self.tab, text)
                self.assertEqual(self.state_when(self.tab, {WORDS["en"]["sent"]}), WORDS["en"]["sent"])
                shot = self.window_shows("not-a-link.png", text)
                self.assertEqual(self.button_pixels(shot, OPEN_RECT), 0, "OPEN drawn")
                self.program.click(center(OPEN_RECT))
                xdotool("mousemove", 1200, 1000)
                time.sleep(NOTHING_OPENED_S)
                self.assertEqual(self.recorder.opened(), [link], "opened by a click where OPEN is not")
                self.assertEqual(visible_windows(), before, "a window opened")

    def test_refused_texts_show_nowhere_and_the_page_says_when_one_is_too_long(self):
        self.load(self.port, "en", "1", self.keyed)
        none_yet = self.window_shows("none-yet.png", "Texts from the phone appear here")
        row = self.phone_row(none_yet)
        text = b"hola"
        answers = [  # what is sent, from where, and the answer
            ("POST /text", text, None, 403),
            ("POST /r/%s/text" % ("2" * 10), text, STRANGER, 403),  # a wrong key
            ("POST /r/%s/text" % self.key, b"", None, 400),
            ("POST /r/%s/text" % self.key, b"\xc3\x28", None, 400),  # not UTF-8
            ("POST /r/%s/text" % self.key, b"a" * (LIMIT + 1), None, 413),
            ("POST /r/%s/text" % self.key, None, None, 411),  # no length
        ]
        for line, body, source, status in answers:
            with self.subTest(line=line, length=None if body is None else len(body)):
                length = "" if body is None else "Content-Length: %d\r\n" % len(body)
                request = ("%s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % (line, length)).encode() + (body or b"")
                head, _ = split(exchange(self.port, request, source=source))
                self.assertTrue(head.startswith("HTTP/1.1 %d " % status), head)
        # Over the limit by two bytes, though far under it in characters: refused on the page itself.
        for lang in ("en", "es"):
            self.load(self.port, lang, "1", self.keyed)
            del self.posts[:]
            self.send_from_page(self.tab, "ñ" * (LIMIT // 2 + 1))
            self.assertEqual(self.state_when(self.tab, {TOO_LONG[lang]}), TOO_LONG[lang])
            time.sleep(0.5)
            self.assertEqual([p for p in self.posts if p.endswith("/text")], [], "sent all the same")
        time.sleep(0.5)
        self.assertEqual(self.phone_row(self.program.shot_until("after.png", lambda s: True)), row,
                         "a refused text changed the window")
        # Exactly at the limit it goes: the window shows its start.
        self.load(self.port, "es", "1", self.keyed)
        self.send_from_page(self.tab, "ñ" * (LIMIT // 2))
        self.assertEqual(self.state_when(self.tab, {WORDS["es"]["sent"]}), WORDS["es"]["sent"])
        self.window_shows("at-limit.png", "ñ" * 200)

        # Unticked, the PC takes no text even with the key.
        head, _ = split(exchange(self.port, ("POST /r/%s/text HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\nok"
                                             % self.key).encode()))
        self.assertTrue(head.startswith("HTTP/1.1 204 "), head)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    ARGS, rest = parser.parse_known_args()
    e2e_window.ARGS = phone.ARGS = ARGS  # Program starts ARGS.program
    missing = tools_missing() or next((tool + " is not installed" for tool in ("chromium", "xclip")
                                       if not shutil.which(tool)), None)
    if missing:
        print("skipped: " + missing)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
