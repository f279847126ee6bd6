#!/usr/bin/env python3
"""The phone page as a screen reader on the phone hears it: headless Chromium's accessibility tree
(DevTools' Accessibility.getFullAXTree) of the page FerryLink.exe serves under wine, in both
languages. Every download link's name says the file, its kind and its size; the archive's button
its count and size; a text the PC sends (typed into the window through its own accessibility
tree, with access_probe) arrives in a live region, and so do the keyed page's uploads' outcomes;
and every text the page colours itself keeps a contrast of 4.5:1 with what it lies on.

Needs DISPLAY and Chromium; exits 77 (skipped) without a display."""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import phone_page_test
from ferry_e2e import WINE_RUN, find_port, get, start_program
from phone_page_test import PhoneTest, open_phone, size_text

ARGS = None
TRIES, PAUSE = 150, 0.1
KINDS = {"en": {"jpg": "Picture", "mp3": "Music", "pdf": "Document"},
         "es": {"jpg": "Imagen", "mp3": "Música", "pdf": "Documento"}}
VERB = {"en": "Download", "es": "Descargar"}
ARCHIVE = {"en": "Download all (3 files), %s", "es": "Descargar todo (3 archivos), %s"}
LEAST_CONTRAST = 4.5

# Each element with text of its own, its colour over the first opaque ground behind it (its
# opacity and its ancestors' blended in), as WCAG's contrast ratio.
CONTRASTS = """(() => {
  const rgba = s => { const m = s.match(/[0-9.]+/g).map(Number); return [m[0], m[1], m[2], m.length > 3 ? m[3] : 1]; };
  const lum = c => { const f = v => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
                     return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]); };
  const ground = e => { for (; e; e = e.parentElement) { const c = rgba(getComputedStyle(e).backgroundColor);
                        if (c[3] > 0) return c; } return [255, 255, 255, 1]; };
  const out = [];
  for (const e of document.querySelectorAll('body *')) {
    const own = [...e.childNodes].some(n => n.nodeType === 3 && n.textContent.trim());
    if (!own || !e.getClientRects().length || ['SCRIPT', 'STYLE'].includes(e.tagName)) continue;
    const style = getComputedStyle(e);
    if (style.visibility === 'hidden' || style.clip === 'rect(0px, 0px, 0px, 0px)') continue;
    let alpha = rgba(style.color)[3];
    for (let a = e; a; a = a.parentElement) alpha *= Number(getComputedStyle(a).opacity);
    const bg = ground(e), fg = rgba(style.color).slice(0, 3).map((v, i) => alpha * v + (1 - alpha) * bg[i]);
    const l1 = lum(fg), l2 = lum(bg);
    out.push({text: e.textContent.trim().slice(0, 40), cls: e.className, ratio: (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05)});
  }
  return out;
})()"""


def probe(*args):
    out = subprocess.run([WINE_RUN, ARGS.probe, *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return out.returncode, out.stdout.decode("utf-8").splitlines()


def tree():
    code, lines = probe("tree")
    return [line.split("\t") for line in lines if line.startswith("child")] if code == 0 else []


class PageAccess(PhoneTest):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="ferry-page-access-")
        files = os.path.join(cls.tmp.name, "files")
        os.mkdir(files)
        tag = "%d-%s" % (os.getpid(), os.urandom(4).hex())
        cls.files = [("foto %s.jpg" % tag, b"x" * 3500000), ("canción.mp3", b"y" * 1200), ("a&b's.pdf", b"z" * 45)]
        paths = []
        for name, data in cls.files:
            paths.append(os.path.join(files, name))
            with open(paths[-1], "wb") as f:
                f.write(data)
        cls.proc = start_program(ARGS.program, paths, wine=True, lang="en_US.UTF-8", stdout=subprocess.DEVNULL)
        cls.browser = None
        try:
            cls.port = find_port(cls.proc, cls.files[0][0])
            if cls.port is None:
                raise AssertionError("FerryLink never served its page")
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

    def ax_nodes(self):
        """The tree's nodes in the order a screen reader walks them (the flat list Chromium gives
        is in no promised order), ignored ones left out."""
        self.browser.call("Accessibility.enable", session=self.tab)
        nodes = self.browser.call("Accessibility.getFullAXTree", session=self.tab)["nodes"]
        by_id = {n["nodeId"]: n for n in nodes}
        walked, stack = [], [nodes[0]] if nodes else []
        while stack:
            node = stack.pop()
            walked.append(node)
            stack.extend(by_id[c] for c in reversed(node.get("childIds", [])) if c in by_id)
        return [n for n in walked if not n.get("ignored")]

    @staticmethod
    def name(node):
        return node.get("name", {}).get("value", "")

    @staticmethod
    def live(node):
        for p in node.get("properties", []):
            if p["name"] == "live":
                return p["value"]["value"]
        return None

    def assert_contrast(self, what):
        low = [c for c in self.evaluate(CONTRASTS) if c["ratio"] < LEAST_CONTRAST]
        self.assertEqual(low, [], what)

    def test_a_every_link_says_its_file_kind_and_size_in_both_languages(self):
        for lang in ("en", "es"):
            with self.subTest(lang=lang):
                self.load(self.port, lang, measure="1")
                links = [self.name(n) for n in self.ax_nodes() if n.get("role", {}).get("value") == "link"]
                # The archive's size is its members' and its own records': its name tells it.
                self.assertRegex(links[0], "^" + re.escape(ARCHIVE[lang] % "SIZE").replace("SIZE", r"[0-9.,]+ MB$"))
                expected = ["%s %s, %s, %s" % (VERB[lang], name, KINDS[lang][name.rsplit(".", 1)[1]],
                                               size_text(len(data), lang)) for name, data in self.files]
                self.assertEqual(links[1:1 + len(self.files)], expected)
                self.assert_contrast(lang)

    def live_node_saying(self, words):
        """The text node of the page's accessibility tree that says `words` (in part) and lies in a
        polite live region, or None."""
        nodes = self.browser.call("Accessibility.getFullAXTree", session=self.tab)["nodes"]
        by_id = {n["nodeId"]: n for n in nodes}
        for node in nodes:
            if node.get("ignored") or words not in self.name(node):
                continue
            at = node
            for _ in range(50):  # up through its ancestors
                if self.live(at) == "polite":
                    return node
                at = by_id.get(at.get("parentId"))
                if at is None:
                    break
        return None

    def wait_live(self, words):
        self.browser.call("Accessibility.enable", session=self.tab)
        for _ in range(TRIES):
            node = self.live_node_saying(words)
            if node:
                return node
            time.sleep(PAUSE)
        self.fail("no live region says %r" % words)

    def test_b_a_text_from_the_pc_and_an_uploads_outcome_are_live_regions(self):
        self.load(self.port, "en", measure="1")
        # The window's text field and SEND, reached as a screen reader reaches them.
        self.assertEqual(probe("value", "Text for the phone", "hello from the PC")[0], 0)
        self.assertEqual(probe("press", "SEND")[0], 0)
        self.wait_live("hello from the PC")
        self.assert_contrast("with a text")

        # Receiving switched on in the window: the keyed page has the upload section.
        self.assertEqual(probe("press", "Receive files from the phone")[0], 0)
        keyed = None
        for _ in range(TRIES):
            qr = [c for c in tree() if c[3].startswith("QR code: ") and "/r/" in c[3]]
            if qr:
                keyed = qr[0][3].split("/r/", 1)[1]
                break
            time.sleep(PAUSE)
        self.assertIsNotNone(keyed, "the keyed address")
        self.load(self.port, "en", measure="1", path="/r/" + keyed)
        self.assert_contrast("the keyed page")
        # A file picked, then receiving switched off before it goes: its outcome is said, and
        # nothing is stored on the PC.
        path = os.path.join(self.tmp.name, "late.txt")
        with open(path, "wb") as f:
            f.write(b"too late\n")
        node = self.browser.call("Runtime.evaluate", {"expression": "document.getElementById('up-files')"},
                                 session=self.tab)["result"]["objectId"]
        self.browser.call("DOM.setFileInputFiles", {"files": [path], "objectId": node}, session=self.tab)
        self.assertEqual(probe("press", "Receive files from the phone")[0], 0)
        for _ in range(TRIES):
            if all("/r/" not in c[3] for c in tree() if c[3].startswith("QR code: ")):
                break
            time.sleep(PAUSE)
        self.evaluate("document.getElementById('up-send').click()")
        self.wait_live("late.txt: Receiving is turned off on the PC")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True, help="access_probe.exe")
    ARGS, rest = parser.parse_known_args()
    phone_page_test.ARGS = ARGS
    if not os.environ.get("DISPLAY"):
        print("skipped: no X display (DISPLAY is unset)")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
