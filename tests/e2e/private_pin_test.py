#!/usr/bin/env python3
"""A private share in a real browser: FerryLink.exe --private under wine on the X display, its
window read through its accessibility tree (access_probe) for the key the QR code carries and the
PIN beside the address. Headless Chromium at a phone's size opens the plain address: it is asked
for the PIN in its language, a wrong PIN is said, and the right one leads to the keyed page, whose
links keep to the key and whose files download. An open page is told when the box, pressed
through the window's tree, makes the share private. Saves the PIN page's screenshot in docs/.

Needs DISPLAY; exits 77 (skipped) without it."""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import phone_page_test
from ferry_e2e import WINE_RUN, start_program
from phone_page_test import PhoneTest, open_phone

ARGS = None
TRIES, PAUSE = 300, 0.1  # the window's tree is looked at for 30 s at most
WORDS = {"en": ("This share is private", "That PIN is not right."),
         "es": ("Este envío es privado", "Ese PIN no es correcto.")}

PAGE = """(() => ({
  path: location.pathname,
  title: (document.querySelector('h1') || {}).innerText || '',
  form: !!document.querySelector('form[action="/pin"] input#pin'),
  note: [...document.querySelectorAll('.pin-note')].map(p => p.innerText),
  links: [...document.querySelectorAll('a.btn-download')].map(a => a.getAttribute('href')),
  lang: document.documentElement.lang,
}))()"""


def press(name):
    """The default action of the window's child named `name`, as a screen reader does it."""
    return subprocess.run([WINE_RUN, ARGS.probe, "press", name], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=60).returncode


def tree():
    """The window's children as access_probe lists them. Its output goes to a file, not a pipe: wine's
    services, should this call start them, would hold a pipe open long after the probe ends."""
    with tempfile.TemporaryFile() as out:
        code = subprocess.run([WINE_RUN, ARGS.probe, "tree"], stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.DEVNULL, timeout=60).returncode
        out.seek(0)
        lines = out.read().decode("utf-8").splitlines()
    return [line.split("\t") for line in lines if line.startswith("child")] if code == 0 else []


def unstamped(links):
    """The page's links without the session's stamp, which every link carries."""
    return [re.sub(r"[?&]s=\w+$", "", link) for link in links]


class PrivatePin(PhoneTest):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="ferry-private-")
        files = os.path.join(cls.tmp.name, "files")
        os.mkdir(files)
        cls.content = ("private %d %s" % (os.getpid(), os.urandom(8).hex())).encode()
        path = os.path.join(files, "nota privada.txt")
        with open(path, "wb") as f:
            f.write(cls.content)
        cls.proc = start_program(ARGS.program, ["--private", path], wine=True, lang="en_US.UTF-8",
                                 stdout=subprocess.DEVNULL)
        cls.browser = None
        try:
            cls.port = cls.key = cls.pin = None
            for _ in range(TRIES):
                names = [c[3] for c in tree() if len(c) > 3]
                qr = [re.match(r"QR code: http://[^/]*:(\d+)/r/(\w+)$", n) for n in names]
                typed = [re.search(r":\d+  PIN (\d{6})$", n) for n in names]
                qr, typed = [m for m in qr if m], [m for m in typed if m]
                if qr and typed:
                    cls.port, cls.key, cls.pin = int(qr[0].group(1)), qr[0].group(2), typed[0].group(1)
                    break
                time.sleep(PAUSE)
            if cls.port is None:
                raise AssertionError("the window never showed the keyed code and the PIN")
            cls.browser, cls.tab = open_phone(cls.tmp.name)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.browser:
            cls.browser.close()
        if cls.proc.poll() is None:
            cls.proc.kill()
            cls.proc.wait()
        cls.tmp.cleanup()

    def submit(self, pin):
        """Types `pin` into the page's field and sends the form, as a person does; the page it leads to."""
        self.browser.pending.clear()
        self.evaluate("document.getElementById('pin').value = %r; document.querySelector('form').submit(); 1" % pin)
        self.browser.event("Page.loadEventFired", self.tab)
        return self.evaluate(PAGE)

    def test_the_pin_page_leads_to_the_keyed_page_in_both_languages(self):
        for lang in ("es", "en"):
            title, wrong = WORDS[lang]
            asked = self.load(self.port, lang, measure=PAGE, path="/")
            self.assertEqual((asked["title"], asked["form"], asked["links"], asked["lang"]), (title, True, [], lang))
            if lang == "en":
                self.screenshot("phone-pin-en.png")
            said = self.submit("000000" if self.pin != "000000" else "111111")
            self.assertEqual((said["path"], said["note"], said["links"]), ("/pin", [wrong], []))
            keyed = self.submit(self.pin)
            self.assertEqual(keyed["path"], "/r/%s/" % self.key)
            self.assertEqual(unstamped(keyed["links"]), ["/r/%s/dl/0" % self.key])
            # The file comes under the key, and the plain address gives nothing of it.
            got = self.browser.call("Runtime.evaluate", {
                "expression": "Promise.all([fetch(%r).then(r => r.text()), fetch('/dl/0').then(r => r.status)])"
                              % keyed["links"][0],
                "awaitPromise": True, "returnByValue": True}, session=self.tab)["result"]["value"]
            self.assertEqual(got, [self.content.decode(), 403])

    def test_an_open_page_is_told_when_the_share_becomes_private(self):
        self.assertEqual(press("Private: only phones with the code"), 0)  # unticked: the share is open
        opened = None
        for _ in range(TRIES):
            opened = self.load(self.port, "en", measure=PAGE, path="/")
            if opened["links"]:
                break
            time.sleep(PAUSE)
        self.assertEqual(unstamped(opened["links"]), ["/dl/0"])
        self.assertEqual(press("Private: only phones with the code"), 0)
        self.browser.wait_until(lambda: self.evaluate("[...document.querySelectorAll('.tx-gone')].map(p => p.innerText)")
                                == ["The share is now private: scan the code on the PC or type its PIN."],
                                30, "the open page's word that the share became private")
        status = self.browser.call("Runtime.evaluate", {"expression": "fetch('/dl/0').then(r => r.status)",
                                                        "awaitPromise": True, "returnByValue": True},
                                   session=self.tab)["result"]["value"]
        self.assertEqual(status, 403)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True, help="access_probe.exe")
    ARGS, rest = parser.parse_known_args()
    phone_page_test.ARGS = ARGS
    if not os.environ.get("DISPLAY"):
        print("no X display: skipped")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest)
