#!/usr/bin/env python3
"""The phone page in a real browser: headless Chromium at a phone's viewport loads the page that
FerryLink.exe serves under wine, finds one download link per file, measures that each can be
tapped and fits the screen, and saves a screenshot in Spanish and in English. Then it downloads
as a person does, with taps, through a relay that slows the answers and can cut a connection: a
download cut by a reset and resumed from chrome://downloads, two downloads at once, and the
end-session link while they run. Then, with the window on an X display, a session started by
RECEIVE FILES: the page's upload section, what it says for each answer, and two files sent
through it (saves the screenshots of the receiving window and page). Without an X display and
the window tools, that part is skipped."""
import argparse
import base64
import fcntl
import hashlib
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from ferry_e2e import DOCS, WINE_RUN, find_port, get, start_program, tag_jpeg_orientation
from loopback_proxy import Proxy

ARGS = None
PHONE = {"width": 390, "height": 844, "deviceScaleFactor": 2, "mobile": True}
MIN_TAP = 44  # px: the smallest comfortable touch target
LANGUAGES = {"es": ("es-ES,es;q=0.9", "Descargar"), "en": ("en-US,en;q=0.9", "Download")}
KEEP = {"en": "Chrome may say a file can't be downloaded securely: choose Keep. It comes straight from this PC.",
        "es": "Chrome puede decir que un archivo no se puede descargar de forma segura: elige Conservar. "
              "Viene directamente de este PC."}


def size_text(size, lang):
    """A size as the page writes it: whole B and kB, MB and GB with one decimal cut, in the language's mark."""
    if size < 1000:
        return "%d B" % size
    if size < 1000000:
        return "%d kB" % (size // 1000)
    unit, name = (1000000000, "GB") if size >= 1000000000 else (1000000, "MB")
    tenths = size // (unit // 10)
    return "%d%s%d %s" % (tenths // 10, "," if lang == "es" else ".", tenths % 10, name)


def name_sized(name, size):
    """The name's bytes repeated to `size` bytes."""
    piece = name.encode("utf-8")
    return (piece * (size // len(piece) + 1))[:size]


class Program:
    """FerryLink.exe under wine with files; its port is the one whose page names the marker file
    (and for which owned(port) holds, if given)."""

    def __init__(self, paths, marker, owned=None):
        self.proc = start_program(ARGS.program, paths, wine=True, stdout=subprocess.DEVNULL)
        self.port = find_port(self.proc, marker, owned=owned)
        if self.port is None:
            self.kill()
            raise AssertionError("FerryLink never served its page (exit status %s)" % self.proc.poll())

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def high_fd(fd):
    """The same pipe end at a number above 10, so that placing the child's ends on 3 and 4
    cannot overwrite one with the other."""
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return moved


class Browser:
    """Chromium driven over --remote-debugging-pipe: it reads commands on its fd 3 and writes
    answers and events on its fd 4, each a JSON text ended by a NUL byte."""

    def __init__(self, folder):
        exe = shutil.which("chromium")
        if exe is None:
            raise AssertionError("chromium is not installed (scripts/setup installs it)")
        cmd_r, self.cmd_w = (high_fd(fd) for fd in os.pipe())
        self.out_r, out_w = (high_fd(fd) for fd in os.pipe())
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--no-proxy-server", "--hide-scrollbars", "--user-data-dir=" + os.path.join(folder, "profile"),
                 "--remote-debugging-pipe", "about:blank"]
        if os.geteuid() == 0:
            flags.insert(0, "--no-sandbox")

        def place_pipes():
            os.dup2(cmd_r, 3)
            os.dup2(out_w, 4)

        self.log_path = os.path.join(folder, "chromium.log")
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([exe] + flags, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=self.log, close_fds=False, preexec_fn=place_pipes,
                                     start_new_session=True)
        os.close(cmd_r)
        os.close(out_w)
        self.buffer = b""
        self.pending = []  # messages read while waiting for another one
        self.next_id = 0
        self.watch = None  # if set, sees every message first; those it returns True for go no further

    def _read_message(self, deadline, quiet=False):
        """The next message; at the deadline an error, or None if quiet."""
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                if quiet:
                    return None
                raise AssertionError("chromium did not answer in time")
            ready, _, _ = select.select([self.out_r], [], [], left)
            if ready:
                data = os.read(self.out_r, 1 << 20)
                if not data:
                    with open(self.log_path, "rb") as f:
                        tail = f.read()[-2000:].decode("utf-8", "replace")
                    raise AssertionError("chromium closed its pipe (exit status %s):\n%s"
                                         % (self.proc.poll(), tail))
                self.buffer += data
        text, _, self.buffer = self.buffer.partition(b"\0")
        return json.loads(text)

    def _next(self, deadline, quiet=False):
        while True:
            message = self._read_message(deadline, quiet)
            if message is None or not (self.watch and self.watch(message)):
                return message

    def _wait(self, match, timeout):
        for i, message in enumerate(self.pending):
            if match(message):
                return self.pending.pop(i)
        deadline = time.monotonic() + timeout
        while True:
            message = self._next(deadline)
            if match(message):
                return message
            if len(self.pending) < 1000:
                self.pending.append(message)

    def wait_until(self, ready, timeout, what):
        """Reads messages until ready() holds, looking again at least every 50 ms: ready() may
        look at the watch's records or at anything else."""
        deadline = time.monotonic() + timeout
        while not ready():
            if time.monotonic() > deadline:
                raise AssertionError("not within %d s: %s" % (timeout, what))
            message = self._next(min(deadline, time.monotonic() + 0.05), quiet=True)
            if message is not None and len(self.pending) < 1000:
                self.pending.append(message)

    def call(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.cmd_w, json.dumps(message).encode() + b"\0")
        ident = self.next_id
        answer = self._wait(lambda m: m.get("id") == ident, timeout)
        if "error" in answer:
            raise AssertionError("%s failed: %s" % (method, answer["error"]))
        return answer["result"]

    def event(self, method, session, timeout=30, where=lambda params: True):
        """The next event of this kind whose parameters pass `where`."""
        return self._wait(lambda m: m.get("method") == method and m.get("sessionId") == session
                          and where(m.get("params", {})), timeout)

    def no_event(self, method, session, seconds):
        """True when no such event arrives within the seconds (one that does stays pending)."""
        try:
            message = self.event(method, session, timeout=seconds)
        except AssertionError:
            return True
        self.pending.insert(0, message)
        return False

    def close(self):
        try:
            if self.proc.poll() is None:
                os.write(self.cmd_w, json.dumps({"id": 0, "method": "Browser.close"}).encode() + b"\0")
                self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            pass
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)  # its helper processes too
            self.proc.wait()
        os.close(self.cmd_w)
        os.close(self.out_r)
        self.log.close()


MEASURE = """(() => {
  const box = e => { const r = e.getBoundingClientRect();
                     return {left: r.left, right: r.right, width: r.width, height: r.height}; };
  return {
    screenWidth: screen.width,
    innerWidth: window.innerWidth,
    scrollWidth: document.documentElement.scrollWidth,
    links: [...document.querySelectorAll('a.btn-download.f')].map(
        a => Object.assign(box(a), {text: a.querySelector('.fn').innerText, href: a.getAttribute('href'),
                                    size: a.querySelector('.fs').innerText,
                                    kind: a.querySelector('.fm').getAttribute('aria-label')})),
    exit: [...document.querySelectorAll('a.btn-exit')].map(box),
    upload: document.querySelectorAll('#up, input[type=file], [data-sent]').length,
    keep: [...document.querySelectorAll('p.keep')].map(p => p.innerText),
    lang: document.documentElement.lang,
  };
})()"""


def phone_tab(browser):
    """A new tab at a phone's size in the browser, in a window of its own; its session. A tab behind
    another in one window is hidden, and a hidden page lets go of its event stream."""
    target = browser.call("Target.createTarget", {"url": "about:blank", "newWindow": True})["targetId"]
    tab = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    for method in ("Page.enable", "Network.enable", "DOM.enable"):
        browser.call(method, session=tab)
    browser.call("Emulation.setDeviceMetricsOverride", PHONE, session=tab)
    return tab


def open_phone(folder):
    """Chromium with one tab at a phone's size; (browser, tab)."""
    browser = Browser(folder)
    try:
        tab = phone_tab(browser)
    except BaseException:
        browser.close()
        raise
    return browser, tab


class PhoneTest(unittest.TestCase):
    """A page FerryLink serves, in the browser's one tab (cls.browser, cls.tab)."""
    browser = None
    tab = None

    def load(self, port, lang, measure=MEASURE, path="/", tab=None):
        """The page at `path` as a phone set to this language asks for it, in the tab (the class's
        unless given); what `measure` finds in it."""
        tab = tab or self.tab
        header, _ = LANGUAGES[lang]
        # Chromium's own Accept-Language follows the machine's locale: set it for each language.
        self.browser.call("Network.setExtraHTTPHeaders", {"headers": {"Accept-Language": header}}, session=tab)
        url = "http://127.0.0.1:%d%s" % (port, path)
        self.browser.pending.clear()  # a load event left from before must not pass for this one
        answer = self.browser.call("Page.navigate", {"url": url}, session=tab)
        self.assertNotIn("errorText", answer, url)
        self.browser.event("Page.loadEventFired", tab)
        return self.evaluate(measure, tab)

    def evaluate(self, expression, tab=None):
        result = self.browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                                   session=tab or self.tab)
        self.assertNotIn("exceptionDetails", result, expression)
        return result["result"].get("value")

    def screenshot(self, name):
        shot = self.browser.call("Page.captureScreenshot", {"format": "png"}, session=self.tab)
        png = base64.b64decode(shot["data"])
        self.assertTrue(png.startswith(b"\x89PNG\r\n\x1a\n"))
        os.makedirs(DOCS, exist_ok=True)
        with open(os.path.join(DOCS, name), "wb") as f:
            f.write(png)


class PhonePage(PhoneTest):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="ferry-phone-")
        files = os.path.join(cls.tmp.name, "files")
        os.mkdir(files)
        # Fixed names keep the screenshots the same from run to run. A long name without spaces
        # is the hardest to fit on a narrow screen.
        cls.names = ["foto de la playa.jpg", "canción ñ.mp3",
                     "informe_trimestral_de_ventas_2024_version_definitiva_revisada.pdf"]
        # Other runs of this test on the machine serve the same names: the first file's contents,
        # which the page does not show, tell this run's program from theirs.
        first = ("%s %d %s" % (cls.names[0], os.getpid(), os.urandom(8).hex())).encode("utf-8")
        paths = []
        cls.data = [first, name_sized(cls.names[1], 3500000), name_sized(cls.names[2], 120000)]
        for name, data in zip(cls.names, cls.data):
            paths.append(os.path.join(files, name))
            with open(paths[-1], "wb") as f:
                f.write(data)
        cls.program = Program(paths, cls.names[0], owned=lambda port: get(port, "/dl/0", timeout=5).endswith(first))
        cls.browser = None
        try:
            cls.browser, cls.tab = open_phone(cls.tmp.name)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.browser:
            cls.browser.close()
        cls.program.kill()
        cls.tmp.cleanup()

    def check_layout(self, lang):
        page = self.load(self.program.port, lang)
        _, verb = LANGUAGES[lang]
        self.assertEqual(page["screenWidth"], PHONE["width"], "the phone's screen is not in effect")
        # Each link carries the session's stamp.
        self.assertEqual([(re.sub(r"\?s=[2-9a-z]{8}$", "", l["href"]), l["text"]) for l in page["links"]],
                         [("/dl/%d" % i, "%s %s" % (verb, n)) for i, n in enumerate(self.names)])
        # Each link's size in the page's language and its kind's mark.
        kinds = {"es": ["Imagen", "Música", "Documento"], "en": ["Picture", "Music", "Document"]}[lang]
        self.assertEqual([(l["size"], l["kind"]) for l in page["links"]],
                         list(zip([size_text(len(d), lang) for d in self.data], kinds)))
        # Headless Chromium is Chromium: the pdf is a file it asks about.
        self.assertEqual(page["keep"], [KEEP[lang]])
        self.assertEqual(len(page["exit"]), 1)
        self.assertEqual(page["upload"], 0, "an upload section while the PC does not receive")
        self.assertEqual(page["lang"], lang, "the page's html lang")
        print("\n%s: page %d px wide; link heights %s; end button %.1f px" % (
            lang, page["scrollWidth"], ", ".join("%.1f" % l["height"] for l in page["links"]),
            page["exit"][0]["height"]), file=sys.stderr)
        # A mobile browser zooms out a page wider than the screen, so its layout width grows too.
        self.assertLessEqual(max(page["scrollWidth"], page["innerWidth"]), PHONE["width"],
                             "the page is wider than the phone: zoomed out or scrolling sideways")
        for link in page["links"] + page["exit"]:
            self.assertGreaterEqual(link["height"], MIN_TAP, link)
            self.assertGreaterEqual(link["left"], 0, link)
            self.assertLessEqual(link["right"], PHONE["width"], link)
        self.screenshot("phone-page-%s.png" % lang)

    def test_a_spanish_page(self):
        self.check_layout("es")

    def test_b_english_page(self):
        self.check_layout("en")

    def test_zz_the_pages_end_session_link_ends_the_program_with_status_0(self):
        self.load(self.program.port, "en")
        self.browser.pending.clear()
        # The link asks first; END in its dialog ends the session.
        self.browser.call("Runtime.evaluate", {"expression": "document.querySelector('a.btn-exit').click()"},
                          session=self.tab)
        self.browser.call("Runtime.evaluate", {"expression": "document.querySelector('.fconf-yes').click()"},
                          session=self.tab)
        # The browser says the request comes from the page itself; that is what lets it end the session.
        sent = self.browser.event("Network.requestWillBeSent", self.tab,
                                  where=lambda p: p["request"]["url"].endswith("/shutdown"))
        extra = self.browser.event("Network.requestWillBeSentExtraInfo", self.tab,
                                   where=lambda p: p.get("requestId") == sent["params"]["requestId"])
        headers = {k.lower(): v for k, v in extra["params"]["headers"].items()}
        self.assertEqual(headers.get("sec-fetch-site"), "same-origin", headers)
        self.browser.event("Page.loadEventFired", self.tab)
        result = self.browser.call("Runtime.evaluate", {"expression": "document.body.innerText",
                                                        "returnByValue": True}, session=self.tab)
        self.assertIn("SESSION TERMINATED", result["result"]["value"])
        try:
            code = self.program.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            code = "still running"
        self.assertEqual(code, 0)


class Downloads:
    """What Chromium tells of its downloads (Browser.downloadWillBegin and downloadProgress), kept
    by guid as the messages arrive. Chromium reports an interrupted download as "canceled"; its
    partial file stays for a resume."""

    def __init__(self):
        self.begun = {}  # guid: downloadWillBegin's params
        self.last = {}  # guid: the latest downloadProgress params

    def take(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Browser.downloadWillBegin":
            self.begun[params["guid"]] = params
        elif method == "Browser.downloadProgress":
            self.last[params["guid"]] = params
        else:
            return False
        return True

    def guid_of(self, path):
        """The download of `path`, whatever query (the page's stamp) its link carries."""
        for guid, params in self.begun.items():
            if urllib.parse.urlsplit(params["url"]).path == path:
                return guid
        return None

    def state(self, path):
        """(state, bytes received) of the download of `path`, or (None, 0)."""
        params = self.last.get(self.guid_of(path), {})
        return params.get("state"), params.get("receivedBytes", 0)


def headers_of(head):
    """The header fields of a request or answer head, by lower-case name."""
    fields = {}
    for line in head.split("\r\n")[1:]:
        name, _, value = line.partition(":")
        fields[name.strip().lower()] = value.strip()
    return fields


ELEMENT_CENTRE = """(() => { const e = document.querySelectorAll(%s)[%d];
  if (!e) return null;
  const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()"""

# The chrome://downloads page's only entry's Resume button, as a person presses it. CDP itself
# has no command that resumes a download.
RESUME_BUTTON = """(() => {
  const item = document.querySelector('downloads-manager')?.shadowRoot?.querySelector('downloads-item');
  const b = item?.shadowRoot?.querySelector('#pause-or-resume');
  if (!b || b.hidden || getComputedStyle(b).display == 'none') return null;
  b.click(); return b.innerText.trim(); })()"""


THUMBS = """[...document.querySelectorAll('a.btn-download.f')].map(a => {
  const i = a.querySelector('.fm img');
  return i ? {w: i.naturalWidth, h: i.naturalHeight, shown: getComputedStyle(i).visibility != 'hidden',
              src: i.currentSrc} : null; })"""
# Three device pixels to each CSS pixel, as the phones with the sharpest screens have.
DENSE_PHONE = dict(PHONE, deviceScaleFactor=3)


class PhoneThumbnails(PhoneTest):
    """Pictures as a phone sees them: thumbnails that FerryLink.exe makes with Windows' imaging
    component under wine, at the screen's density and upright as their EXIF orientation says; each
    link's size and kind; the line for Chrome; and a name with "%25" in it arriving under that
    name."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="ferry-thumbs-")
        files = os.path.join(cls.tmp.name, "files")
        cls.saved = os.path.join(cls.tmp.name, "downloads")
        os.mkdir(files)
        os.mkdir(cls.saved)
        if shutil.which("convert") is None:
            raise AssertionError("ImageMagick's convert is not installed (scripts/setup installs it)")
        cls.marker = "playa.jpg"  # a fixed name keeps the screenshot the same; its bytes tell this run's program
        cls.names = [cls.marker, "captura.png", "de lado.jpg", "informe.pdf", "100%25 done.txt"]
        paths = [os.path.join(files, n) for n in cls.names]
        # A photo, a screenshot, and a photo stored landscape that its orientation tag (6) turns upright.
        subprocess.run(["convert", "-size", "1200x800", "gradient:#3a7bd5-#f4d03f", "-set", "comment",
                        os.urandom(8).hex(), paths[0]], check=True)
        subprocess.run(["convert", "-size", "600x900", "gradient:#30d158-#0f0f10", paths[1]], check=True)
        subprocess.run(["convert", "-size", "600x150", "xc:#ff453a", "-size", "600x150", "xc:#0a84ff", "-append",
                        paths[2]], check=True)
        tag_jpeg_orientation(paths[2], 6)
        for path, data in ((paths[3], name_sized("informe", 2500000)), (paths[4], b"100% done\n")):
            with open(path, "wb") as f:
                f.write(data)
        cls.sizes = [os.path.getsize(p) for p in paths]
        with open(paths[0], "rb") as f:
            photo = f.read()
        cls.program = Program(paths, cls.marker, owned=lambda port: get(port, "/dl/0", timeout=5).endswith(photo))
        cls.downloads = Downloads()
        cls.browser = None
        try:
            cls.browser, cls.tab = open_phone(cls.tmp.name)
            cls.browser.call("Emulation.setDeviceMetricsOverride", DENSE_PHONE, session=cls.tab)
            cls.browser.watch = cls.downloads.take
            cls.browser.call("Browser.setDownloadBehavior",
                             {"behavior": "allow", "downloadPath": cls.saved, "eventsEnabled": True})
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.browser:
            cls.browser.close()
        cls.program.kill()
        cls.tmp.cleanup()

    def test_a_pictures_show_upright_thumbnails_and_every_link_its_size_and_kind(self):
        page = self.load(self.program.port, "en")
        self.assertEqual([l["text"] for l in page["links"]], ["Download " + n for n in self.names])
        self.assertEqual([(l["size"], l["kind"]) for l in page["links"]],
                         list(zip([size_text(s, "en") for s in self.sizes],
                                  ["Picture", "Picture", "Picture", "Document", "Document"])))
        self.assertEqual(page["keep"], [KEEP["en"]])
        self.assertLessEqual(max(page["scrollWidth"], page["innerWidth"]), PHONE["width"])
        # The thumbnails are made one at a time after the page asked: the page asks again until each is there.
        self.browser.wait_until(lambda: all(t and t["w"] > 0 and t["shown"] for t in self.evaluate(THUMBS)[:3]),
                                90, "the three thumbnails shown")
        thumbs = self.evaluate(THUMBS)
        print("\nthumbnails at DPR 3: %s" % ", ".join("%dx%d" % (t["w"], t["h"]) for t in thumbs[:3]), file=sys.stderr)
        self.assertEqual(thumbs[3:], [None, None], "a thumbnail for a file that is no picture")
        # Shown at 96 CSS pixels, three device pixels to each: 288 pixels on the longer side.
        self.assertEqual((thumbs[0]["w"], thumbs[0]["h"]), (288, 192))
        self.assertEqual((thumbs[1]["w"], thumbs[1]["h"]), (192, 288))
        self.assertEqual((thumbs[2]["w"], thumbs[2]["h"]), (144, 288), "the photo on its side was not turned upright")
        for t in thumbs[:3]:
            self.assertIn("w=288", t["src"])
        for link in page["links"]:
            self.assertGreaterEqual(link["height"], MIN_TAP, link)
        # The screenshot at the density of the others, the thumbnails as they came.
        self.browser.call("Emulation.setDeviceMetricsOverride", PHONE, session=self.tab)
        try:
            self.screenshot("phone-page-thumbs-en.png")
        finally:
            self.browser.call("Emulation.setDeviceMetricsOverride", DENSE_PHONE, session=self.tab)

    def test_b_a_name_with_percent_arrives_under_that_name(self):
        self.load(self.program.port, "en")
        self.browser.call("Runtime.evaluate", {"expression": "document.querySelectorAll('a.btn-download.f')[4].click()"},
                          session=self.tab)
        self.browser.wait_until(lambda: self.downloads.state("/dl/4")[0] == "completed", 60,
                                "the download of 100%25 done.txt")
        suggested = self.downloads.begun[self.downloads.guid_of("/dl/4")]["suggestedFilename"]
        self.assertEqual(suggested, "100%25 done.txt")
        with open(os.path.join(self.saved, "100%25 done.txt"), "rb") as f:
            self.assertEqual(f.read(), b"100% done\n")

    def test_c_a_share_of_only_pictures_chrome_lets_through_has_no_line(self):
        files = os.path.join(self.tmp.name, "only-jpgs")
        os.mkdir(files)
        marker = "solo-%d.jpg" % os.getpid()
        # One picture: two would bring the archive's button, and a zip is a kind Chrome questions.
        paths = [os.path.join(files, marker)]
        for path in paths:
            subprocess.run(["convert", "-size", "64x64", "xc:#30d158", "-set", "comment", os.urandom(8).hex(), path],
                           check=True)
        program = Program(paths, marker)
        try:
            page = self.load(program.port, "es")
            self.assertEqual([l["kind"] for l in page["links"]], ["Imagen"])
            self.assertEqual(page["keep"], [])
        finally:
            program.kill()


class PhoneDownloads(unittest.TestCase):
    """Downloads as a phone makes them, through a relay on 127.0.0.1 that stands for the Wi-Fi:
    it slows the answers down so that downloads last, and can cut a connection with a reset. The
    page is opened through the relay, so that every request the page leads to passes it."""
    BIG = 64 << 20  # resumed after a cut
    SMALL = 24 << 20  # two at once, each lasting seconds at the relay's pace

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="ferry-phone-dl-")
        files = os.path.join(cls.tmp.name, "files")
        cls.saved = os.path.join(cls.tmp.name, "downloads")
        os.mkdir(files)
        os.mkdir(cls.saved)
        marker = "película-%d.bin" % os.getpid()
        cls.contents = [(marker, os.urandom(cls.BIG)), ("fotos.zip", os.urandom(cls.SMALL)),
                        ("canción.mp3", os.urandom(cls.SMALL))]
        paths = []
        for name, data in cls.contents:
            paths.append(os.path.join(files, name))
            with open(paths[-1], "wb") as f:
                f.write(data)
        cls.program = Program(paths, marker)
        cls.proxy = Proxy(cls.program.port)
        cls.downloads = Downloads()
        cls.browser = None
        try:
            cls.browser, cls.tab = open_phone(cls.tmp.name)
            cls.browser.call("Emulation.setDeviceMetricsOverride", DENSE_PHONE, session=cls.tab)
            cls.browser.watch = cls.downloads.take
            cls.browser.call("Browser.setDownloadBehavior",
                             {"behavior": "allow", "downloadPath": cls.saved, "eventsEnabled": True})
            cls.browser.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5},
                             session=cls.tab)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.browser:
            cls.browser.close()
        cls.proxy.close()
        cls.program.kill()
        cls.tmp.cleanup()

    def open_page(self):
        url = "http://127.0.0.1:%d/" % self.proxy.port
        self.browser.pending.clear()
        answer = self.browser.call("Page.navigate", {"url": url}, session=self.tab)
        self.assertNotIn("errorText", answer, url)
        self.browser.event("Page.loadEventFired", self.tab)

    def evaluate(self, expression, session=None):
        result = self.browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                                   session=session or self.tab)
        self.assertNotIn("exceptionDetails", result)
        return result["result"].get("value")

    def tap(self, selector, index=0):
        """A finger's tap on the element's centre."""
        at = self.evaluate(ELEMENT_CENTRE % (json.dumps(selector), index))
        self.assertIsNotNone(at, (selector, index))
        point = {"x": at[0], "y": at[1]}
        self.browser.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]},
                          session=self.tab)
        self.browser.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []}, session=self.tab)

    def links_for(self, path):
        """The relay's connections that asked for `path`, with or without a query (the page's stamp)."""
        return [l for l in self.proxy.snapshot()
                if l.request_head.startswith(tuple(("GET %s%s" % (path, end)).encode() for end in (" ", "?")))]

    def saved_path(self, path):
        return os.path.join(self.saved, self.downloads.begun[self.downloads.guid_of(path)]["suggestedFilename"])

    def test_a_download_cut_by_a_reset_resumes_with_a_206_and_arrives_whole(self):
        name, data = self.contents[0]
        self.proxy.rate = 2 << 20  # about 30 s for the whole file
        self.open_page()
        self.tap("a.btn-download.f", 0)
        self.browser.wait_until(lambda: self.downloads.state("/dl/0")[1] >= 2 << 20, 60,
                                "the download of %s under way" % name)
        first = self.links_for("/dl/0")
        self.assertEqual(len(first), 1)
        first = first[0]
        answer = headers_of(first.answer_text())
        self.assertTrue(first.answer_text().startswith("HTTP/1.1 200 OK"), first.answer_text())
        self.proxy.rate = None  # the resumed download comes at full speed
        self.assertTrue(self.proxy.cut(first), "the relay did not cut the connection")
        self.browser.wait_until(lambda: self.downloads.state("/dl/0")[0] == "canceled", 30,
                                "Chromium's download interrupted")
        _, kept = self.downloads.state("/dl/0")
        self.assertGreater(kept, 0)
        self.assertLess(kept, len(data))
        body_passed = first.down - len(first.answer_head.partition(b"\r\n\r\n")[0]) - 4
        self.assertLessEqual(kept, body_passed)

        # A person's Resume on the downloads page.
        page = self.browser.call("Target.createTarget", {"url": "chrome://downloads"})["targetId"]
        try:
            session = self.browser.call("Target.attachToTarget",
                                        {"targetId": page, "flatten": True})["sessionId"]
            self.browser.wait_until(lambda: self.evaluate(RESUME_BUTTON, session) is not None, 30,
                                    "a Resume button on chrome://downloads")
            # CDP stops reporting a download once it was interrupted: the saved file tells. Chromium
            # writes into NAME.crdownload and gives the file its name when the download completes.
            self.browser.wait_until(lambda: os.path.exists(self.saved_path("/dl/0")), 120,
                                    "the resumed download of %s completed" % name)
        finally:
            self.browser.call("Target.closeTarget", {"targetId": page})
        later = self.links_for("/dl/0")[1:]
        self.assertEqual(len(later), 1, [l.request_text() for l in later])
        request, answer_text = headers_of(later[0].request_text()), later[0].answer_text()
        print("\ncut after %d bytes; Chromium's resume asked Range: %s, If-Range: %s; FerryLink answered %s"
              % (kept, request.get("range"), request.get("if-range"), answer_text.split("\r\n")[0]),
              file=sys.stderr)
        self.assertEqual(request.get("range"), "bytes=%d-" % kept)
        self.assertEqual(request.get("if-range"), answer["etag"])
        self.assertTrue(answer_text.startswith("HTTP/1.1 206 Partial Content"), answer_text)
        self.assertEqual(headers_of(answer_text).get("content-range"),
                         "bytes %d-%d/%d" % (kept, len(data) - 1, len(data)))
        with open(self.saved_path("/dl/0"), "rb") as f:
            saved = f.read()
        self.assertEqual(len(saved), len(data))
        self.assertEqual(hashlib.sha256(saved).digest(), hashlib.sha256(data).digest())

    def test_b_two_downloads_run_at_once_and_ending_the_session_cuts_them(self):
        self.proxy.rate = 1 << 20  # each of the two would last about 24 s
        self.open_page()
        for i in (1, 2):
            self.tap("a.btn-download.f", i)
            self.browser.wait_until(lambda: self.downloads.state("/dl/%d" % i)[1] > 0, 30,
                                    "the download of /dl/%d under way" % i)
        links = [self.links_for("/dl/%d" % i) for i in (1, 2)]
        self.assertEqual([len(l) for l in links], [1, 1])
        links = [l[0] for l in links]
        # Both answers began while FerryLink was far from the end of either file: served side by
        # side. (Past what the relay has taken, FerryLink's send buffer holds a few MiB at most.)
        for link in links:
            self.assertTrue(link.answer_text().startswith("HTTP/1.1 200 OK"), link.answer_text())
            self.assertFalse(link.closed)
            self.assertLess(link.taken, self.SMALL // 2)
        self.assertEqual([self.downloads.state("/dl/%d" % i)[0] for i in (1, 2)], ["inProgress"] * 2)

        self.browser.pending.clear()  # the next load is the session-ended page's
        start = time.monotonic()
        self.tap("a.btn-exit")
        self.tap(".fconf-yes")  # the link asks first
        self.browser.event("Page.loadEventFired", self.tab)
        shown = time.monotonic() - start
        self.assertEqual(self.evaluate("location.pathname"), "/shutdown")
        self.assertIn(self.evaluate("document.body.innerText").strip(),
                      ("SESIÓN TERMINADA", "SESSION TERMINATED"))
        try:
            code = self.program.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            code = "still running"
        ended = time.monotonic() - start
        passed = [link.down for link in links]
        print("\nend of session during two downloads: page after %.2f s, program ended after %.2f s, "
              "downloads cut at %s of %d bytes" % (shown, ended, passed, self.SMALL), file=sys.stderr)
        self.assertEqual(code, 0)
        shutdown = self.links_for("/shutdown")
        self.assertEqual(len(shutdown), 1)
        self.assertEqual(headers_of(shutdown[0].request_text()).get("sec-fetch-site"), "same-origin")
        # Cut, not finished at the relay's pace (about 24 s each); the times only catch a hang, with
        # ten times what the page and the end take under wine on a busy machine.
        self.assertLess(shown, 10.0)
        self.assertLess(ended, 10.0)
        for down in passed:
            self.assertLess(down, self.SMALL)


# The window's rows (see e2e_window.py): RECEIVE FILES under the empty idle screen's drop hint,
# the check box under END SESSION on the serving screen.
HINT_ROW, STATUS_ROW, RECEIVE_ROW = (97, 247), (272, 312), (409, 433)
RECEIVE_FILES_AT, CHECK_BOX_AT, END_SESSION_AT = (160, 273), (11, 427), (160, 382)
OPEN_FOLDER_FROM_X = 200  # OPEN FOLDER is the right end of the check box's row
# The check box's square: a pixel of its edge and one inside it, clear of the tick. Ticked, both
# are the accent; unticked, the edge is the outline and the inside the window's grey.
CHECK_EDGE_AT, CHECK_INSIDE_AT = (4, 427), (6, 416)
ACCENT, CHECK_OUTLINE, CHECK_EMPTY = (10, 132, 255), (175, 175, 175), (45, 45, 45)
# Right after a click the pointer has left the window, but the window saw no move out of the box:
# the box keeps its hover colour until the next move inside.
CHECK_EMPTY_HOVERED = (60, 60, 60)
# A row's state while its file goes: percent and speed, as the window tells a transfer.
PROGRESS = re.compile(r"^\d{1,3}% \u00b7 \d+(\.\d)? (kB|MB)/s$")
UPLOAD_WAIT = 60  # s for a few small files over loopback

UPLOAD_MEASURE = """(() => {
  const box = e => { const r = e.getBoundingClientRect();
                     return {left: r.left, right: r.right, width: r.width, height: r.height}; };
  const input = document.getElementById('up-files');
  return {
    scrollWidth: document.documentElement.scrollWidth,
    innerWidth: window.innerWidth,
    sections: document.querySelectorAll('#up').length,
    heading: document.querySelector('#up h2').innerText,
    multiple: input.multiple, accept: input.hasAttribute('accept'), capture: input.hasAttribute('capture'),
    pick: box(document.querySelector('#up .up-pick')), pickText: document.querySelector('#up .up-pick').innerText,
    send: box(document.getElementById('up-send')), sendText: document.getElementById('up-send').innerText,
    beforeLinks: !!document.querySelector('#up + .files'),
  };
})()"""

ROWS = """[...document.querySelectorAll('#up-list li')].map(li => ({
  name: li.querySelector('.up-name').textContent, state: li.querySelector('.up-state').textContent,
  outcome: li.className, bar: li.querySelector('.up-bar i').style.width}))"""


def wine_output(*args):
    out = subprocess.run([WINE_RUN, *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return out.stdout.decode("utf-8").strip()


def encode_uri_component(name):
    """What the page's encodeURIComponent makes of a name."""
    return urllib.parse.quote(name, safe="-_.!~*'()")


class ReceivingPage(PhoneTest):
    """FerryLink.exe started without files, in English, under wine on the X display, and RECEIVE
    FILES clicked in its window as a person would; its port is the one its QR code shows. The
    phone's page then offers the upload section, and files sent through it land whole in the
    folder."""

    @classmethod
    def setUpClass(cls):
        from e2e_window import Shot, tools_missing, xdotool
        missing = tools_missing() or (None if ARGS.probe else "no --probe given")
        if missing:
            raise unittest.SkipTest(missing)
        cls.Shot, cls.xdotool = Shot, xdotool
        cls.tmp = tempfile.TemporaryDirectory(prefix="ferry-receive-")
        cls.browser = cls.proc = None
        cls.stored = []  # files the test made arrive in the folder, removed at the end
        try:
            texts = wine_output(ARGS.probe, "texts").split("\n")
            cls.widths = {k: float(v) for k, v in (line.split() for line in texts if line.strip())}
            downloads = wine_output(ARGS.probe, "downloads")
            cls.folder = os.path.join(wine_output("winepath", "-u", downloads), "FerryLink")
            cls.proc = start_program(ARGS.program, [], wine=True, lang="en_US.UTF-8", stdout=subprocess.DEVNULL)
            xdotool("mousemove", 1200, 1000)  # off the window: no button shows as hovered
            cls.window = cls.find_window()
            cls.shot_until("idle.png", lambda shot: shot.ink_width(HINT_ROW) > 0)
            cls.click(RECEIVE_FILES_AT)
            shot = cls.shot_until("serving.png", lambda shot: shot.decode() is not None)
            cls.url = shot.decode()
            # While receiving, the code carries the receiving key: only a phone that scanned it sends files.
            address = urllib.parse.urlsplit(cls.url)
            cls.port, cls.path = address.port, address.path
            cls.browser, cls.tab = open_phone(cls.tmp.name)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for path in cls.stored:
            if os.path.exists(path):
                os.remove(path)
        if cls.browser:
            cls.browser.close()
        if cls.proc and cls.proc.poll() is None:
            cls.proc.kill()
            cls.proc.wait()
        cls.tmp.cleanup()

    @classmethod
    def find_window(cls):
        for _ in range(300):
            found = cls.xdotool("search", "--all", "--onlyvisible", "--pid", cls.proc.pid, "--name", "^FerryLink$")
            if found:
                return found[0]
            if cls.proc.poll() is not None:
                raise AssertionError("FerryLink ended before its window showed")
            time.sleep(0.1)
        raise AssertionError("no FerryLink window")

    @classmethod
    def shot_until(cls, name, ready, tries=100):
        """Screenshots of the window until ready(shot) holds (it redraws every 20 ms)."""
        path = os.path.join(cls.tmp.name, name)
        for _ in range(tries):
            shot = cls.Shot(cls.window, path)
            if ready(shot):
                return shot
            time.sleep(0.1)
        raise AssertionError("the window never showed " + name)

    @classmethod
    def click(cls, at):
        cls.xdotool("mousemove", "--window", cls.window, at[0], at[1], "click", "1")
        cls.xdotool("mousemove", 1200, 1000)

    @staticmethod
    def pixel(shot, at):
        i = 3 * (at[1] * shot.width + at[0])
        return tuple(shot.rgb[i:i + 3])

    def ink_from(self, shot, rows, x0):
        """Width of the light pixels right of x0 in the rows (y0, y1)."""
        xs = [x for y in range(rows[0], rows[1]) for x in range(x0, 316) if shot.light(x, y)]
        return max(xs) - min(xs) + 1 if xs else 0

    def write(self, name, data):
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def pick(self, paths):
        """The files chosen in the page's picker, as the phone's file chooser hands them over."""
        node = self.browser.call("Runtime.evaluate", {"expression": "document.getElementById('up-files')"},
                                 session=self.tab)["result"]["objectId"]
        self.browser.call("DOM.setFileInputFiles", {"files": paths, "objectId": node}, session=self.tab)

    def send(self):
        self.evaluate("document.getElementById('up-send').click()")

    def rows_when_done(self, count):
        """The page's file rows once `count` of them show an outcome."""
        deadline = time.monotonic() + UPLOAD_WAIT
        while time.monotonic() < deadline:
            rows = self.evaluate(ROWS)
            if len([r for r in rows if r["outcome"]]) >= count:
                return rows
            time.sleep(0.2)
        raise AssertionError("the page never finished sending: %s" % self.evaluate(ROWS))

    def test_a_the_window_offers_receiving_and_the_page_its_section(self):
        # The serving screen, started by RECEIVE FILES: the check box ticked under END SESSION.
        shot = self.shot_until("receiving.png", lambda s: s.decode() is not None and s.ink_width(RECEIVE_ROW) > 0)
        self.assertEqual(self.pixel(shot, CHECK_INSIDE_AT), ACCENT, "the check box is not ticked")
        self.assertEqual(self.pixel(shot, CHECK_EDGE_AT), ACCENT)
        label = self.ink_from(shot, RECEIVE_ROW, 20)
        self.assertLessEqual(abs(label - self.widths["en.receive_from_phone"]), 4, label)
        # Before anything happened, the address to type stands under the QR code.
        address = float(wine_output(ARGS.probe, "width", self.url))
        self.assertLessEqual(abs(shot.ink_width(STATUS_ROW) - address), 4, "the address line")
        os.makedirs(DOCS, exist_ok=True)
        shutil.copyfile(shot.path, os.path.join(DOCS, "serving-receive-en.png"))

        self.assertRegex(self.path, r"^/r/[2-9a-hjkmnp-z]{10}$")
        page = self.load(self.port, "en", UPLOAD_MEASURE, self.path)
        print("\nupload section: pick %.1f px, send %.1f px high; page %d px wide" % (
            page["pick"]["height"], page["send"]["height"], page["scrollWidth"]), file=sys.stderr)
        self.assertEqual(page["sections"], 1)
        self.assertTrue(page["beforeLinks"], "the section comes before the file list")
        self.assertEqual((page["heading"], page["pickText"], page["sendText"]),
                         ("Send files to the PC", "Choose files", "Send"))
        self.assertEqual((page["multiple"], page["accept"], page["capture"]), (True, False, False))
        self.assertLessEqual(max(page["scrollWidth"], page["innerWidth"]), PHONE["width"])
        for button in (page["pick"], page["send"]):
            self.assertGreaterEqual(button["height"], MIN_TAP, button)
            self.assertGreaterEqual(button["left"], 0, button)
            self.assertLessEqual(button["right"], PHONE["width"], button)
        # Two files picked wait in the list with empty bars until SEND.
        names = ["foto de la playa.jpg", "canción ñ.mp3"]
        self.pick([self.write(n, n.encode("utf-8")) for n in names])
        rows = self.evaluate(ROWS)
        self.assertEqual([(r["name"], r["state"], r["outcome"]) for r in rows], [(n, "", "") for n in names])
        self.screenshot("phone-page-upload-en.png")

    def test_b_each_answer_shows_as_its_reason_one_file_at_a_time(self):
        """The answers the PC gives, played to the page by the browser itself: what each row says."""
        self.load(self.port, "en", "1", self.path)
        xss = "<img src=x onerror=window.hit=1>.txt"
        answers = [  # name, what the PC answers (status and stored name, or a broken connection), row
            ("foto.jpg", (201, "foto (2).jpg"), "ok", "Sent as foto (2).jpg"),
            # Refused while the phone's other uploads run: sent again after the wait it names.
            ("again.txt", [(429, None), (429, None), (201, "again.txt")], "ok", "Sent"),
            ("canción ñ #1 &.txt", (201, "canción ñ #1 &.txt"), "ok", "Sent"),
            ("c.txt", (403, None), "bad", "Receiving is turned off on the PC"),
            ("d.txt", (413, None), "bad", "Not enough space on the PC"),
            ("e.txt", (507, None), "bad", "The PC's disk is full"),
            ("f.txt", (400, None), "bad", "This file name cannot be used"),
            ("g.txt", (500, None), "bad", "Sending failed"),
            ("h.txt", None, "bad", "The connection was lost"),
            ("<i>.txt", (201, xss), "ok", "Sent as " + xss),
        ]
        folder = os.path.join(self.tmp.name, "answers")
        os.mkdir(folder)
        paths = []
        for name, _, _, _ in answers:
            paths.append(os.path.join(folder, name))
            with open(paths[-1], "wb") as f:
                f.write(name.encode("utf-8") * 100)
        self.browser.call("Fetch.enable", {"patterns": [{"urlPattern": "*/up/*", "requestStage": "Request"}]},
                          session=self.tab)
        try:
            self.pick(paths)
            self.send()
            for name, answer, _, _ in answers:
                for reply in answer if isinstance(answer, list) else [answer]:
                    paused = self.browser.event("Fetch.requestPaused", self.tab)["params"]
                    request = paused["request"]
                    self.assertEqual(request["method"], "PUT")
                    self.assertEqual(request["url"], "http://127.0.0.1:%d%s/up/%s" % (self.port, self.path,
                                                                                       encode_uri_component(name)))
                    # The next file waits until this one is answered; a refused one, the wait it was told.
                    self.assertTrue(self.browser.no_event("Fetch.requestPaused", self.tab, 0.5), "two at once")
                    if reply is None:
                        self.browser.call("Fetch.failRequest", {"requestId": paused["requestId"],
                                                                "errorReason": "ConnectionReset"}, session=self.tab)
                        continue
                    status, stored = reply
                    body = json.dumps({"name": stored}) if stored else ""
                    headers = [{"name": "Content-Type", "value": "application/json"}]
                    if status == 429:
                        headers.append({"name": "Retry-After", "value": "1"})
                    self.browser.call("Fetch.fulfillRequest", {
                        "requestId": paused["requestId"], "responseCode": status, "responseHeaders": headers,
                        "body": base64.b64encode(body.encode("utf-8")).decode()}, session=self.tab)
            rows = self.rows_when_done(len(answers))
        finally:
            self.browser.call("Fetch.disable", session=self.tab)
        self.assertEqual([(r["name"], r["outcome"], r["state"]) for r in rows],
                         [(name, outcome, state) for name, _, outcome, state in answers])
        self.assertEqual([r["bar"] for r in rows if r["outcome"] == "ok"], ["100%"] * 4)
        markup = "document.querySelectorAll('#up .up-name *, #up .up-state *').length + (window.hit || 0)"
        self.assertEqual(self.evaluate(markup), 0, "a name became markup")

    def test_c_two_files_arrive_whole_and_the_window_counts_them(self):
        tag = os.getpid()
        contents = [("foto %d ñ.jpg" % tag, os.urandom(300000)), ("nota %d.txt" % tag, b"hola\n")]
        self.stored += [os.path.join(self.folder, name) for name, _ in contents]
        self.load(self.port, "en", "1", self.path)
        self.pick([self.write(name, data) for name, data in contents])
        # Slowed to about 100 kB/s, the first file takes seconds: its row tells how it goes.
        self.browser.call("Network.emulateNetworkConditions", {"offline": False, "latency": 0,
                          "downloadThroughput": -1, "uploadThroughput": 100000}, session=self.tab)
        try:
            self.send()
            states = set()
            deadline = time.monotonic() + UPLOAD_WAIT
            while time.monotonic() < deadline:
                rows = self.evaluate(ROWS)
                states.update(r["state"] for r in rows if not r["outcome"] and r["state"])
                if all(r["outcome"] for r in rows):
                    break
                time.sleep(0.1)
        finally:
            self.browser.call("Network.emulateNetworkConditions", {"offline": False, "latency": 0,
                              "downloadThroughput": -1, "uploadThroughput": -1}, session=self.tab)
        self.assertTrue(states, "no state while the file went")
        print("\nthe first file's row while it went: %s" % ", ".join(sorted(states)), file=sys.stderr)
        for state in states:
            self.assertRegex(state, PROGRESS)
        rows = self.rows_when_done(2)
        self.assertEqual([(r["name"], r["outcome"], r["state"]) for r in rows],
                         [(name, "ok", "Sent") for name, _ in contents])
        for name, data in contents:
            with open(os.path.join(self.folder, name), "rb") as f:
                self.assertEqual(f.read(), data, name)

        # The window counts them, and OPEN FOLDER shows beside the check box.
        counted = self.widths["en.two_received"]
        shot = self.shot_until("received.png", lambda s: abs(s.ink_width(STATUS_ROW) - counted) <= 4
                               and self.ink_from(s, RECEIVE_ROW, OPEN_FOLDER_FROM_X) > 0)
        self.assertLessEqual(abs(shot.ink_width(STATUS_ROW) - self.widths["en.two_received"]), 4)
        self.assertLessEqual(abs(self.ink_from(shot, RECEIVE_ROW, OPEN_FOLDER_FROM_X)
                                 - self.widths["en.open_folder"]), 4)
        self.assertEqual(shot.decode(), self.url)

        # Unticked, the PC takes no more files: the page says so and nothing arrives.
        self.click(CHECK_BOX_AT)
        shot = self.shot_until("unticked.png",
                               lambda s: self.pixel(s, CHECK_INSIDE_AT) in (CHECK_EMPTY, CHECK_EMPTY_HOVERED))
        self.assertEqual(self.pixel(shot, CHECK_EDGE_AT), CHECK_OUTLINE, "an empty box")
        late = "tarde %d.txt" % tag
        self.stored.append(os.path.join(self.folder, late))
        self.pick([self.write(late, b"too late\n")])
        self.send()
        rows = self.rows_when_done(3)
        self.assertEqual((rows[2]["name"], rows[2]["outcome"], rows[2]["state"]),
                         (late, "bad", "Receiving is turned off on the PC"))
        self.assertFalse(os.path.exists(os.path.join(self.folder, late)))
        # The session offers nothing now: the page says so in one line instead of a blank page.
        page = self.load(self.port, "en", "({lang: document.documentElement.lang, text: document.body.innerText,"
                                          " up: document.querySelectorAll('#up').length})")
        self.assertEqual(page["up"], 0)
        self.assertIn("No files to download, and receiving is turned off on the PC", page["text"])
        self.assertEqual(page["lang"], "en")

    def test_zz_end_session_ends_the_program_with_status_0(self):
        self.click(END_SESSION_AT)
        try:
            code = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            code = "still running"
        self.assertEqual(code, 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", help="window_probe.exe: the window's text widths, the Downloads folder")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
