#!/usr/bin/env python3
"""The phone page in a real browser: headless Chromium at a phone's viewport loads the page that
FerryLink.exe serves under wine, finds one download link per file, measures that each can be
tapped and fits the screen, and saves a screenshot in Spanish and in English."""
import argparse
import base64
import fcntl
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from ferry_e2e import DOCS, find_port, get, start_program

ARGS = None
PHONE = {"width": 390, "height": 844, "deviceScaleFactor": 2, "mobile": True}
MIN_TAP = 44  # px: the smallest comfortable touch target
LANGUAGES = {"es": ("es-ES,es;q=0.9", "Descargar"), "en": ("en-US,en;q=0.9", "Download")}


class Program:
    """FerryLink.exe under wine with files; its port is the one whose page names the marker file."""

    def __init__(self, paths, marker):
        self.proc = start_program(ARGS.program, paths, wine=True, stdout=subprocess.DEVNULL)
        self.port = find_port(self.proc, marker)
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

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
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

    def _wait(self, match, timeout):
        for i, message in enumerate(self.pending):
            if match(message):
                return self.pending.pop(i)
        deadline = time.monotonic() + timeout
        while True:
            message = self._read_message(deadline)
            if match(message):
                return message
            if len(self.pending) < 1000:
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
    links: [...document.querySelectorAll('a.btn-download')].map(
        a => Object.assign(box(a), {text: a.innerText, href: a.getAttribute('href')})),
    exit: [...document.querySelectorAll('a.btn-exit')].map(box),
  };
})()"""


class PhonePage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="ferry-phone-")
        files = os.path.join(cls.tmp.name, "files")
        os.mkdir(files)
        # Fixed names keep the screenshots the same from run to run. A long name without spaces
        # is the hardest to fit on a narrow screen.
        cls.names = ["foto de la playa.jpg", "canción ñ.mp3",
                     "informe_trimestral_de_ventas_2024_version_definitiva_revisada.pdf"]
        paths = []
        for name in cls.names:
            paths.append(os.path.join(files, name))
            with open(paths[-1], "wb") as f:
                f.write(name.encode("utf-8"))
        cls.program = Program(paths, cls.names[0])
        cls.browser = None
        try:
            cls.browser = Browser(cls.tmp.name)
            target = cls.browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            cls.tab = cls.browser.call("Target.attachToTarget",
                                       {"targetId": target, "flatten": True})["sessionId"]
            for method in ("Page.enable", "Network.enable"):
                cls.browser.call(method, session=cls.tab)
            cls.browser.call("Emulation.setDeviceMetricsOverride", PHONE, session=cls.tab)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.browser:
            cls.browser.close()
        cls.program.kill()
        cls.tmp.cleanup()

    def load(self, lang):
        """The page as a phone set to this language asks for it; its layout measured."""
        header, _ = LANGUAGES[lang]
        # Chromium's own Accept-Language follows the machine's locale: set it for each language.
        self.browser.call("Network.setExtraHTTPHeaders", {"headers": {"Accept-Language": header}},
                          session=self.tab)
        url = "http://127.0.0.1:%d/" % self.program.port
        self.browser.pending.clear()  # a load event left from before must not pass for this one
        answer = self.browser.call("Page.navigate", {"url": url}, session=self.tab)
        self.assertNotIn("errorText", answer, url)
        self.browser.event("Page.loadEventFired", self.tab)
        result = self.browser.call("Runtime.evaluate", {"expression": MEASURE, "returnByValue": True},
                                   session=self.tab)
        self.assertNotIn("exceptionDetails", result)
        return result["result"]["value"]

    def check_layout(self, lang):
        page = self.load(lang)
        _, verb = LANGUAGES[lang]
        self.assertEqual(page["screenWidth"], PHONE["width"], "the phone's screen is not in effect")
        self.assertEqual([(l["href"], l["text"]) for l in page["links"]],
                         [("/dl/%d" % i, "%s %s" % (verb, n)) for i, n in enumerate(self.names)])
        self.assertEqual(len(page["exit"]), 1)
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

        shot = self.browser.call("Page.captureScreenshot", {"format": "png"}, session=self.tab)
        png = base64.b64decode(shot["data"])
        self.assertTrue(png.startswith(b"\x89PNG\r\n\x1a\n"))
        os.makedirs(DOCS, exist_ok=True)
        with open(os.path.join(DOCS, "phone-page-%s.png" % lang), "wb") as f:
            f.write(png)

    def test_a_spanish_page(self):
        self.check_layout("es")

    def test_b_english_page(self):
        self.check_layout("en")

    def test_zz_the_pages_end_session_link_ends_the_program_with_status_0(self):
        self.load("en")
        self.browser.pending.clear()
        self.browser.call("Runtime.evaluate", {"expression": "document.querySelector('a.btn-exit').click()"},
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

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
