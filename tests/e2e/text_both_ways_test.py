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
from e2e_window import INK_SLACK, Program, tools_missing, type_text, xdotool
from ferry_e2e import DOCS, WINE_RUN, exchange, split

ARGS = None
# A text sent from the window is on every open page within this: under the page's 3 s reconnect,
# so a text that waited for one is caught, and some ten times what a push takes under wine.
TEXT_WAIT_S = 2.5
POLL_S = 0.02
WINDOW_WAIT_TRIES = 50  # screenshots (about 0.1 s apart) before the window must show a phone's text
OPEN_WAIT_S = 10  # for the recorder to be run after OPEN: wine starts winebrowser, which starts it
NOTHING_OPENED_S = 2.5  # nothing started by then; past COPIED_SHOWN_MS, the row shows the text again
STRANGER = "127.0.0.66"  # wrong keys count against an address: never the browser's 127.0.0.1
LIMIT = 65536  # bytes of UTF-8 in one text (MESSAGE_LIMIT in core/message_shelf.h)
KEPT = 20  # texts kept each way (MESSAGES_KEPT there)
MAX_SERVING_HEIGHT = 534
RECEIVING_OFF = "La recepción está desactivada en el PC"  # the keyed page is in Spanish by then
TOO_LONG = {"en": "Too long: a text holds at most 64 KB", "es": "Demasiado largo: un texto admite hasta 64 KB"}
WORDS = {  # core/texts.cpp: the page's words
    "en": {"from_pc": "Texts from the PC", "copy": "COPY", "copied": "Copied", "to_pc": "Send text to the PC",
           "placeholder": "Text or link", "send": "Send", "sent": "Sent"},
    "es": {"from_pc": "Textos del PC", "copy": "COPIAR", "copied": "Copiado", "to_pc": "Enviar texto al PC",
           "placeholder": "Texto o enlace", "send": "Enviar", "sent": "Enviado"},
}
# The serving screen, grown for the texts (ui/screens.cpp, ui/message_rows.cpp): under the receiving
# check box's row, the field with SEND at its right end, then the phone's newest text with COPY
# and, for a link, OPEN at the right end.
RECEIVE_FILES_AT, CHECK_BOX_AT = phone.RECEIVE_FILES_AT, phone.CHECK_BOX_AT
FIELD_ROW, PHONE_ROW = e2e_window.TEXT_ROWS["field"], e2e_window.TEXT_ROWS["phone_text"]
FIELD_AT = (60, (FIELD_ROW[0] + FIELD_ROW[1]) // 2)
PHONE_TEXT_X0 = 4  # the window's padding
# A button's face, normal, under the pointer and pressed (the toolkit's default style).
BUTTON_FACES = {(50, 50, 50), (40, 40, 40), (35, 35, 35)}
LEAST_BUTTON = 30  # px of face along a line through a button above its label: none is narrower
ARABIC_JOIN_PX = 2  # at most, per Arabic letter: see phone_line_matches
NONE_YET = "Texts from the phone appear here"
FROM_PHONE = "From the phone: "

TEXTS = """[...document.querySelectorAll('#tx-list .tx-item')].map(i => ({
  text: i.querySelector('.tx-text').textContent,
  links: [...i.querySelectorAll('.tx-text a')].map(a => [a.getAttribute('href'), a.target, a.rel, a.textContent]),
  markup: [...i.querySelectorAll('.tx-text *')].filter(e => e.tagName != 'A').length,
  note: i.querySelector('.tx-note')?.textContent ?? ''}))"""
SECTION_SHOWN = """(() => { const s = document.getElementById('tx');
  return !!s && !s.hidden && s.getClientRects().length > 0; })()"""
WORDS_SHOWN = """(() => { const t = s => document.querySelector(s)?.textContent.trim() ?? null;
  return {from_pc: t('#tx h2'), copy: t('#tx-list .tx-item button.tx-copy'), to_pc: t('#tx-send h2'),
          placeholder: document.getElementById('tx-input')?.placeholder ?? null, send: t('#tx-go')}; })()"""
STATE = "document.getElementById('tx-state')?.textContent.trim() ?? null"


def clipboard():
    """The X clipboard's text as bytes (wine hands the Windows clipboard to X), None when empty."""
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-target", "UTF8_STRING"],
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    return out.stdout if out.returncode == 0 else None


def hold_clipboard(test, text):
    """Puts the text on the X clipboard, held by xclip until another program takes the clipboard
    over (then it ends)."""
    holder = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    test.addCleanup(lambda: (holder.kill(), holder.wait()))
    holder.stdin.write(text.encode("utf-8"))
    holder.stdin.close()
    for _ in range(50):
        if clipboard() == text.encode("utf-8"):
            break
        time.sleep(0.1)
    test.assertEqual(clipboard(), text.encode("utf-8"))


def visible_windows():
    return set(xdotool("search", "--all", "--onlyvisible", "--name", "."))


def buttons(shot, row):
    """The buttons in a row of the window, left to right, as (x0, x1): the runs of a button's face
    along a line through their upper part, above any label."""
    y = row[0] + 4
    runs, start = [], None
    for x in range(shot.width + 1):
        face = x < shot.width and shot.pixel((x, y)) in BUTTON_FACES
        if face and start is None:
            start = x
        elif not face and start is not None:
            if x - start >= LEAST_BUTTON:
                runs.append((start, x))
            start = None
    return runs


def middle(run, row):
    return ((run[0] + run[1]) // 2, (row[0] + row[1]) // 2)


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
        self.line_widths = {}
        # SEND is the field row's one button.
        runs = buttons(shot, FIELD_ROW)
        self.assertEqual(len(runs), 1, runs)
        self.send_at = middle(runs[0], FIELD_ROW)

    def tearDown(self):
        get_quietly(self.port, "/shutdown")

    # ---- the window ----

    def type_in_window(self, text, enter=False):
        """Clicks the window's field, types the text as a person does, and sends it by SEND or by
        Enter; the time of the click or key that sent it."""
        self.program.click(FIELD_AT)
        xdotool("windowfocus", "--sync", self.program.window)
        type_text(text, ARGS.probe)
        sent_at = time.monotonic()
        if enter:
            xdotool("key", "Return")
        else:
            self.program.click(self.send_at)
        xdotool("mousemove", 1200, 1000)
        return sent_at

    def phone_row(self, shot):
        return bytes(shot.rgb[3 * PHONE_ROW[0] * shot.width:3 * PHONE_ROW[1] * shot.width])

    def phone_line_matches(self, shot, line):
        """The phone's row shows `line` left of its buttons: its ink as wide as the line, or filling
        the room when the line is cut to it."""
        runs = buttons(shot, PHONE_ROW)
        if not runs:
            return False
        room = runs[0][0] - PHONE_TEXT_X0 - 4  # the spacing before the first button
        ink = shot.ink_width(PHONE_ROW, PHONE_TEXT_X0, runs[0][0])
        width = self.width_of(line)
        if width <= room:
            # Arabic letters drawn joined take less room than measured one by one.
            joined = sum(1 for ch in line if "\u0600" <= ch <= "\u06ff") * ARABIC_JOIN_PX
            return width - INK_SLACK - joined <= ink <= width + INK_SLACK
        # Cut at a whole character before the ellipsis: short of the room by less than a word.
        return room * 0.8 <= ink <= room

    def width_of(self, line):
        """The line's width in the window's font. A command line holds at most 32767 characters:
        a longer line is measured by its start, which is far wider than the window already."""
        line = line[:400]
        if line not in self.line_widths:
            self.line_widths[line] = float(e2e_window.wine(ARGS.probe, "width", line).stdout.decode().strip())
        return self.line_widths[line]

    def window_shows(self, name, text, before):
        """The screenshot once the phone's row shows its newest text, `text`, and no longer the
        row `before`."""
        line = FROM_PHONE + text.strip()  # the line leaves out the white space around the text
        return self.program.shot_until(name, lambda s: self.phone_row(s) != before and self.phone_line_matches(s, line),
                                       tries=WINDOW_WAIT_TRIES)

    # ---- the page ----

    def click_element(self, tab, selector, index=0):
        """A finger's tap, as the mouse's press and release on the element's centre."""
        at = self.evaluate(phone.ELEMENT_CENTRE % (json.dumps(selector), index), tab)
        self.assertIsNotNone(at, selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.browser.call("Input.dispatchMouseEvent", {"type": kind, "x": at[0], "y": at[1], "button": "left",
                                                           "clickCount": 1}, session=tab)

    def send_from_page(self, tab, text):
        """Types the text into the keyed page's box as a keyboard's input would, and taps SEND. The
        state line is emptied first: what it said of the text before must not pass for this one's."""
        self.evaluate("document.getElementById('tx-state').textContent = ''; document.getElementById('tx-input')"
                      ".value = ''; document.getElementById('tx-input').focus()", tab)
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
    def missing_after_send(self, text, sent_at, tabs):
        """The tabs whose page does not show `text` first within TEXT_WAIT_S of its sending, polled."""
        waiting = set(tabs)
        while waiting and time.monotonic() < sent_at + TEXT_WAIT_S:
            for tab in list(waiting):
                texts = self.evaluate(TEXTS, tab)
                if texts and texts[0]["text"] == text:
                    waiting.discard(tab)
            time.sleep(POLL_S)
        return waiting

    def test_texts_typed_in_the_window_reach_every_open_page_newest_first(self):
        tag = os.getpid()
        # Sent in this order; the page and the stream keep them as they were typed.
        sent = [
            ("hola ñ %d" % tag, False),
            # By Enter; an emoji, which Windows types as two UTF-16 halves, and right-to-left scripts.
            ("¡vale! 😀 שלום مرحبا %d" % tag, True),
            ("<b>x</b> mira https://127.0.0.1:9/a?b=1&c=%d y http://127.0.0.1:9/y." % tag, False),
            ("javascript:alert(1) %d" % tag, True),
        ]
        self.assertFalse(self.load(self.port, "en", SECTION_SHOWN), "the texts' section shows before any text came")
        self.assertIsNone(self.evaluate(WORDS_SHOWN)["to_pc"], "a text box on the page without the key")
        self.evaluate("window.sameDocument = 1")
        keyed = phone.phone_tab(self.browser)
        self.load(self.port, "es", "1", self.keyed, tab=keyed)

        for i, (text, enter) in enumerate(sent):
            sent_at = self.type_in_window(text, enter)
            missing = self.missing_after_send(text, sent_at, (self.tab, keyed))
            if missing:
                late = self.missing_after_send(text, sent_at + 4, missing)  # how late, for the message
                self.fail("text %d not on the %s page within %.1f s, %s after %.2f s" % (
                    i, "first" if self.tab in missing else "keyed", TEXT_WAIT_S,
                    "not even" if late else "there", time.monotonic() - sent_at))
        newest_first = [text for text, _ in reversed(sent)]
        for tab in (self.tab, keyed):
            self.assertEqual([t["text"] for t in self.evaluate(TEXTS, tab)], newest_first)
        self.assertEqual(self.evaluate("window.sameDocument"), 1, "the page was reloaded")
        self.assertTrue(self.evaluate(SECTION_SHOWN))

        # Links open in a new tab with their whole address; nothing else became markup.
        items = self.evaluate(TEXTS)
        link = "https://127.0.0.1:9/a?b=1&c=%d" % tag
        # The sentence's full stop is not the link's.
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
        self.load(self.port, "en", "1")  # its list fills from the stream, after the page's load
        self.browser.wait_until(lambda: len(self.evaluate(TEXTS)) >= len(sent), 10, "the texts on a later page")
        self.assertEqual([t["text"] for t in self.evaluate(TEXTS)], newest_first)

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
        # A page left open from another session names an id of that session: it gets every text.
        stamp, _, number = events[1][0].partition(".")
        stream = EventStream(self.port, last_id="%d.%s" % ((int(stamp) + 1) % (1 << 32), number), source="127.0.0.4")
        again = stream.read(len(sent), seconds=3)
        stream.close()
        self.assertEqual(again, events)

        # A text pasted into the field (Ctrl+V) goes as it was copied, whatever its script.
        pasted = "pegado 😀 שלום مرحبا ñ %d" % tag
        hold_clipboard(self, pasted)
        self.program.click(FIELD_AT)
        xdotool("windowfocus", "--sync", self.program.window)
        xdotool("key", "ctrl+v")
        sent_at = time.monotonic()
        xdotool("key", "Return")
        missing = self.missing_after_send(pasted, sent_at, (self.tab, keyed))
        self.assertFalse(missing, "not on the pages within %.1f s" % TEXT_WAIT_S)


    def test_the_pages_keep_the_last_twenty_as_the_pc_does(self):
        self.load(self.port, "en", "1")
        sent = ["n%d" % i for i in range(1, KEPT + 2)]
        for text in sent:
            self.type_in_window(text, enter=True)
        newest_first = list(reversed(sent))[:KEPT]
        self.browser.wait_until(lambda: [t["text"] for t in self.evaluate(TEXTS)] == newest_first, 10,
                                "the last %d on the open page: %s" % (KEPT, [t["text"] for t in self.evaluate(TEXTS)]))
        self.load(self.port, "en", "1")
        self.browser.wait_until(lambda: len(self.evaluate(TEXTS)) >= KEPT, 10, "the texts on a later page")
        time.sleep(0.5)  # one more would have come by now
        self.assertEqual([t["text"] for t in self.evaluate(TEXTS)], newest_first)
        stream = EventStream(self.port, source="127.0.0.2")
        events = stream.read(KEPT + 1, seconds=3)
        stream.close()
        self.assertEqual([text for _, text in events], sent[1:])


class PhoneToPc(TextsTest):
    def setUp(self):
        super().setUp()
        self.recorder = BrowserRecorder(self.tmp)
        self.addCleanup(self.recorder.close)

    def send_and_see(self, text, name, lang="en"):
        """Sends the text from the keyed page in the class's tab; the window's screenshot once it
        shows. The row must have changed: the last text's may be as wide by chance."""
        before = self.phone_row(self.program.shot_until("before.png", lambda s: True))
        self.send_from_page(self.tab, text)
        self.assertEqual(self.state_when(self.tab, {WORDS[lang]["sent"]}), WORDS[lang]["sent"])
        return self.window_shows(name, text, before)

    def test_a_text_from_the_keyed_page_shows_in_the_window_and_its_copy_reaches_the_clipboard(self):
        probe = dict(line.split(" ", 1) for line in e2e_window.wine(ARGS.probe, "window").stdout.decode().splitlines())
        height = int(probe["client"].split("x")[1])
        self.assertGreater(height, e2e_window.HEIGHT, "the serving screen did not grow for the texts")
        self.assertLessEqual(height, MAX_SERVING_HEIGHT)
        for lang in ("es", "en"):
            page = self.load(self.port, lang, WORDS_SHOWN, self.keyed)
            self.assertEqual((page["to_pc"], page["placeholder"], page["send"]),
                             (WORDS[lang]["to_pc"], WORDS[lang]["placeholder"], WORDS[lang]["send"]))
        shot = self.program.shot_until("none-yet.png", lambda s: s.ink_width(PHONE_ROW) > 0)
        self.assertEqual(buttons(shot, PHONE_ROW), [], "COPY or OPEN before any text")
        self.assertLessEqual(abs(shot.ink_width(PHONE_ROW) - self.width_of(NONE_YET)), INK_SLACK)

        # Accents, emoji and right-to-left scripts, on the clipboard byte for byte. Something else
        # is there before.
        text = "cañón 😀 שלום مرحبا"
        hold_clipboard(self, "before %d" % os.getpid())
        shot = self.send_and_see(text, "from-phone.png")
        self.assertEqual(len(buttons(shot, PHONE_ROW)), 1, "not COPY alone")
        self.program.click(middle(buttons(shot, PHONE_ROW)[0], PHONE_ROW))
        xdotool("mousemove", 1200, 1000)
        for _ in range(50):
            if clipboard() == text.encode("utf-8"):
                break
            time.sleep(0.1)
        self.assertEqual(clipboard(), text.encode("utf-8"))

    def test_open_shows_only_for_one_http_link_and_opens_it_only_when_clicked(self):
        tag = os.getpid()
        # What the phone sends, and what the browser is handed: plain ASCII, each byte that a
        # handler's command line could read otherwise escaped.
        links = [("http://127.0.0.1:9/receta?a=1", "http://127.0.0.1:9/receta?a=1"),  # the screenshot's
                 ('  HTTPS://127.0.0.1:9/Año?q="x"&r=<%d>  ' % tag,
                  "https://127.0.0.1:9/A%%C3%%B1o?q=%%22x%%22&r=%%3C%d%%3E" % tag)]
        self.load(self.port, "en", "1", self.keyed)
        opened = []
        for i, (text, handed) in enumerate(links):
            with self.subTest(text=text):
                shot = self.send_and_see(text, "link.png")
                runs = buttons(shot, PHONE_ROW)
                self.assertEqual(len(runs), 2, "not COPY and OPEN")
                if i == 0:
                    os.makedirs(DOCS, exist_ok=True)
                    shutil.copyfile(shot.path, os.path.join(DOCS, "serving-text-phone-en.png"))
                time.sleep(NOTHING_OPENED_S)
                self.assertEqual(self.recorder.opened(), opened, "a browser started before OPEN")
                open_at = middle(runs[1], PHONE_ROW)
                self.program.click(open_at)
                xdotool("mousemove", 1200, 1000)
                deadline = time.monotonic() + OPEN_WAIT_S
                while len(self.recorder.opened()) == len(opened) and time.monotonic() < deadline:
                    time.sleep(0.1)
                time.sleep(NOTHING_OPENED_S)  # a second start would have come by now
                opened.append(handed)
                self.assertEqual(self.recorder.opened(), opened)

        # Anything but exactly one http(s) link gets no OPEN; a click where it stood opens nothing.
        before = visible_windows()
        for text in ("javascript:alert(1)", "file:///C:/windows/win.ini", "ftp://127.0.0.1/x",
                     "mira http://127.0.0.1:9/x", "http://127.0.0.1:9/a http://127.0.0.1:9/b"):
            with self.subTest(text=text):
                shot = self.send_and_see(text, "not-a-link.png")
                self.assertEqual(len(buttons(shot, PHONE_ROW)), 1, "OPEN drawn")
                self.program.click(open_at)
                xdotool("mousemove", 1200, 1000)
                time.sleep(NOTHING_OPENED_S)
                self.assertEqual(self.recorder.opened(), opened, "opened by a click where OPEN is not")
                self.assertEqual(visible_windows(), before, "a window opened")

    def test_refused_texts_show_nowhere_and_the_page_says_when_one_is_too_long(self):
        self.load(self.port, "en", "1", self.keyed)
        shot = self.send_and_see("primero", "first.png")
        row = self.phone_row(shot)
        answers = [  # request line, body (None: no length given), source address, the answer
            ("POST /text", b"hola", None, 403),
            ("POST /r/%s/text" % ("2" * 10), b"hola", STRANGER, 403),  # a wrong key
            ("POST /r/%s/text" % self.key, b"", None, 400),
            ("POST /r/%s/text" % self.key, b"\xc3\x28", None, 400),  # not UTF-8
            ("POST /r/%s/text" % self.key, b"a" * (LIMIT + 1), None, 413),
            ("POST /r/%s/text" % self.key, None, None, 411),
        ]
        for line, body, source, status in answers:
            with self.subTest(line=line, length=None if body is None else len(body)):
                length = "" if body is None else "Content-Length: %d\r\n" % len(body)
                request = ("%s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % (line, length)).encode() + (body or b"")
                head, _ = split(exchange(self.port, request, source=source))
                self.assertTrue(head.startswith("HTTP/1.1 %d " % status), head)
        # Two bytes over the limit, though far under it in characters: refused on the page itself.
        for lang in ("en", "es"):
            self.load(self.port, lang, "1", self.keyed)
            del self.posts[:]
            self.send_from_page(self.tab, "ñ" * (LIMIT // 2 + 1))
            self.assertEqual(self.state_when(self.tab, {TOO_LONG[lang]}), TOO_LONG[lang])
            time.sleep(0.5)
            self.assertEqual([p for p in self.posts if p.endswith("/text")], [], "sent all the same")
        self.assertEqual(self.phone_row(self.program.shot_until("after.png", lambda s: True)), row,
                         "a refused text changed the window")
        # At the limit it goes, and the window shows its start.
        self.load(self.port, "es", "1", self.keyed)
        self.send_and_see("ñ" * (LIMIT // 2), "at-limit.png", "es")

        # Unticked, the PC takes no text, even with the key, and the page says why.
        self.program.click(CHECK_BOX_AT)
        xdotool("mousemove", 1200, 1000)
        self.program.shot_until("unticked.png", lambda s: s.pixel(phone.CHECK_INSIDE_AT) != phone.ACCENT)
        head, _ = split(exchange(self.port, ("POST /r/%s/text HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                             "Content-Length: 4\r\n\r\ntard" % self.key).encode()))
        self.assertTrue(head.startswith("HTTP/1.1 403 "), head)
        self.send_from_page(self.tab, "tarde")
        self.assertEqual(self.state_when(self.tab, {RECEIVING_OFF}), RECEIVING_OFF)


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
