#!/usr/bin/env python3
"""Choosing files on the phone's page, in headless Chromium at 390x844 with three device pixels to
each CSS pixel: FerryLink.exe under wine serves 12 files, two of them "foto.jpg" from different
folders. The open page shows the twins' folders, its archive's button on the first screen, and a
check box on each row; three tapped, its one button downloads them as one archive, which Python's
zipfile reads as exactly those files and curl -C - resumes byte for byte. When the list's markup is
replaced (as the page does when the PC's list changes) the choice stays, less a file that left.
Then receiving is ticked in the window and a text sent from it: on the keyed page the newest text,
the text box and the archive's button are on the first screen. Screenshots go to build/pick-shots/
for a person to look at."""
import argparse
import base64
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import zipfile

import e2e_window
import phone_page_test as phone
from e2e_window import Program, tools_missing, type_text, xdotool
from ferry_e2e import ROOT, get, split

ARGS = None
PHONE = dict(phone.PHONE, deviceScaleFactor=3)
SHOTS = os.path.join(ROOT, "build", "pick-shots")
FIELD_AT = (60, sum(e2e_window.TEXT_ROWS["field"]) // 2)  # the window's field of texts for the phone
DOWNLOAD_WAIT = 60  # s for a few MB over loopback
# Twelve files of mixed kinds; the first two share a name, from two folders.
FILES = [("Vacaciones/foto.jpg", 900000), ("Escritorio/foto.jpg", 700000), ("informe.pdf", 1200000),
         ("canción.mp3", 2500000), ("notas.txt", 3000), ("vídeo.mp4", 3100000), ("presupuesto.xlsx", 40000),
         ("playa.png", 600000), ("datos.csv", 12000), ("carta.docx", 30000), ("mapa.gif", 80000),
         ("fotos.zip", 1500000)]
CHOSEN = [0, 1, 5]  # both twins and a third file

MEASURE = """(() => {
  const box = e => { if (!e) return null; const r = e.getBoundingClientRect();
                     return {top: r.top, bottom: r.bottom, left: r.left, right: r.right,
                             width: r.width, height: r.height}; };
  const all = [...document.querySelectorAll('a.btn-all')].find(a => !a.closest('#fpick'));
  const bar = document.getElementById('fpick'), newest = document.querySelector('#tx-list > *');
  return {
    dpr: window.devicePixelRatio, innerHeight: window.innerHeight, innerWidth: window.innerWidth,
    scrollWidth: document.documentElement.scrollWidth,
    rows: [...document.querySelectorAll('a.f')].map(a => ({
      href: a.getAttribute('href'), name: a.querySelector('.fn').innerText,
      folder: a.querySelector('.fd') ? a.querySelector('.fd').innerText : null,
      label: a.getAttribute('aria-label'), box: box(a)})),
    boxes: [...document.querySelectorAll('input.fcb')].map(c => ({
      value: c.value, label: c.getAttribute('aria-label'), checked: c.checked,
      target: box(c.closest('label'))})),
    all: box(all), allText: all ? all.innerText : null,
    bar: bar ? {hidden: bar.hidden, text: bar.innerText, href: bar.querySelector('a').getAttribute('href'),
                box: box(bar.querySelector('a'))} : null,
    keep: box(document.querySelector('p.keep')),
    textBox: box(document.getElementById('tx-input')), upload: box(document.getElementById('up')),
    newest: box(newest), newestText: newest ? newest.innerText : null,
  };
})()"""

TAP_TARGET = """(() => { const e = document.querySelectorAll('label.fc')[%d];
  e.scrollIntoView({block: 'center'});
  const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()"""

# What the page does when the PC's list changes: its rows' markup replaced by the page fetched
# again (here less the file `gone`), then 'filelist' on the document.
LIST_CHANGES = """(async () => {
  const text = await (await fetch('/', {cache: 'no-store'})).text();
  const fresh = new DOMParser().parseFromString(text, 'text/html').querySelector('.files');
  fresh.querySelector('a.f[href^="/dl/%d?"]').remove();
  document.querySelector('.files').innerHTML = fresh.innerHTML;
  document.dispatchEvent(new Event('filelist'));
  return true; })()"""


def size_text(size):
    return phone.size_text(size, "en")


def unstamped(href):
    """A link without the session's stamp, which every link the page writes carries."""
    return re.sub(r"[?&]s=\w+$", "", href)


class PickPage(phone.PhoneTest):
    @classmethod
    def setUpClass(cls):
        missing = tools_missing() or (None if ARGS.probe else "no --probe given")
        if missing:
            raise unittest.SkipTest(missing)
        cls.folder = tempfile.TemporaryDirectory(prefix="ferry-pick-")
        cls.saved = os.path.join(cls.folder.name, "downloads")
        os.mkdir(cls.saved)
        cls.downloads = phone.Downloads()
        cls.browser, cls.tab = phone.open_phone(cls.folder.name)
        try:
            cls.browser.watch = cls.downloads.take
            cls.browser.call("Emulation.setDeviceMetricsOverride", PHONE, session=cls.tab)
            cls.browser.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5},
                             session=cls.tab)
            cls.browser.call("Browser.setDownloadBehavior",
                             {"behavior": "allow", "downloadPath": cls.saved, "eventsEnabled": True})
        except BaseException:
            cls.browser.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.folder.cleanup()

    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="ferry-pick-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name
        self.paths, self.data = [], []
        for i, (name, size) in enumerate(FILES):
            path = os.path.join(self.tmp, "files", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            # Random bytes, unlike any other run's: the port found is this run's.
            data = os.urandom(size) if i else ("%d " % os.getpid()).encode() + os.urandom(size - 8)
            with open(path, "wb") as f:
                f.write(data)
            self.paths.append(path)
            self.data.append(data)
        self.program = Program(self, self.paths, lang="en_US.UTF-8")
        shot = self.program.shot_until("serving.png", lambda s: s.decode() is not None)
        address = urllib.parse.urlsplit(shot.decode())
        self.port = address.port
        self.assertTrue(get(self.port, "/dl/0", timeout=10).endswith(self.data[0]), "another run's program")

    def tearDown(self):
        try:
            get(self.port, "/shutdown", timeout=10)
        except OSError:
            pass

    def shot(self, name, whole=False):
        """The tab's screenshot (the first screen, or the whole page) into build/pick-shots/."""
        params = {"format": "png"}
        if whole:
            params["captureBeyondViewport"] = True
            height = self.evaluate("document.documentElement.scrollHeight")
            params["clip"] = {"x": 0, "y": 0, "width": PHONE["width"], "height": height, "scale": 1}
        png = base64.b64decode(self.browser.call("Page.captureScreenshot", params, session=self.tab)["data"])
        self.assertTrue(png.startswith(b"\x89PNG\r\n\x1a\n"))
        os.makedirs(SHOTS, exist_ok=True)
        with open(os.path.join(SHOTS, name), "wb") as f:
            f.write(png)

    def tap_at(self, at):
        point = {"x": at[0], "y": at[1]}
        self.browser.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]},
                          session=self.tab)
        self.browser.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []}, session=self.tab)

    def on_first_screen(self, box, what):
        self.assertIsNotNone(box, what)
        self.assertGreaterEqual(box["top"], 0, what)
        self.assertLessEqual(box["bottom"], PHONE["height"], "%s below the first screen: %s" % (what, box))

    def downloaded(self, href):
        """The bytes Chromium saved for the download of `href`, once complete."""
        path = urllib.parse.urlsplit(href).path
        self.browser.wait_until(lambda: self.downloads.state(path)[0] == "completed", DOWNLOAD_WAIT,
                                "the download of " + href)
        name = self.downloads.begun[self.downloads.guid_of(path)]["suggestedFilename"]
        with open(os.path.join(self.saved, name), "rb") as f:
            return name, f.read()

    def test_a_three_of_twelve_chosen_arrive_as_one_archive_that_resumes(self):
        page = self.load(self.port, "en", MEASURE)
        self.assertEqual(page["dpr"], 3)
        self.assertEqual([unstamped(r["href"]) for r in page["rows"]], ["/dl/%d" % i for i in range(12)])
        # The twins show their folders under their names; the others none.
        self.assertEqual([(r["name"], r["folder"]) for r in page["rows"][:3]],
                         [("Download foto.jpg", "Vacaciones"), ("Download foto.jpg", "Escritorio"),
                          ("Download informe.pdf", None)])
        self.assertTrue(page["rows"][1]["label"].startswith("Download foto.jpg, Escritorio, Picture, "))
        # The archive of all on the first screen, the Keep line under it, before the files.
        self.on_first_screen(page["all"], "the archive's button")
        self.assertLess(page["all"]["bottom"], page["keep"]["top"])
        self.assertLess(page["keep"]["bottom"], page["rows"][0]["box"]["top"])
        self.assertTrue(page["bar"]["hidden"], "the bar before anything is chosen")
        self.assertLessEqual(max(page["scrollWidth"], page["innerWidth"]), PHONE["width"])
        # A check box per row, each a thumb's target and named for its file.
        self.assertEqual([b["value"] for b in page["boxes"]], [str(i) for i in range(12)])
        for b in page["boxes"]:
            self.assertGreaterEqual(b["target"]["width"], phone.MIN_TAP, b)
            self.assertGreaterEqual(b["target"]["height"], phone.MIN_TAP, b)
        self.assertEqual(page["boxes"][0]["label"], "Choose foto.jpg, Vacaciones")
        self.assertEqual(page["boxes"][2]["label"], "Choose informe.pdf")
        self.shot("open-page-en.png")
        self.shot("open-page-whole-en.png", whole=True)

        for i in CHOSEN:
            self.tap_at(self.evaluate(TAP_TARGET % i))
        page = self.evaluate(MEASURE)
        self.assertEqual([b["value"] for b in page["boxes"] if b["checked"]], [str(i) for i in CHOSEN])
        bar = page["bar"]
        self.assertFalse(bar["hidden"])
        self.on_first_screen(bar["box"], "the chosen files' button")
        self.assertEqual(unstamped(bar["href"]), "/all/3%20files%20from%20FerryLink.zip?f=" + ",".join(map(str, CHOSEN)))
        self.shot("chosen-en.png")

        self.tap_at([bar["box"]["left"] + bar["box"]["width"] / 2, bar["box"]["top"] + bar["box"]["height"] / 2])
        name, archive = self.downloaded(bar["href"])
        self.assertEqual(name, "3 files from FerryLink.zip")
        self.assertEqual(bar["text"], "Download 3 files \u00b7 " + size_text(len(archive)))
        head, body = split(get(self.port, bar["href"]))
        self.assertTrue(body == archive, "the download is the archive the server gives")
        with zipfile.ZipFile(os.path.join(self.saved, name)) as z:
            self.assertIsNone(z.testzip(), "a member's CRC")
            self.assertEqual(z.namelist(), ["foto.jpg", "foto (2).jpg", "vídeo.mp4"])
            for member, i in zip(z.namelist(), CHOSEN):
                self.assertTrue(z.read(member) == self.data[i], member)
                self.assertEqual(z.getinfo(member).compress_type, zipfile.ZIP_STORED)

        # Cut at any point, curl -C - takes the rest under the same tag.
        tag = phone.headers_of(head)["etag"]
        for cut in (len(archive) // 3, len(archive) - 100):
            part = os.path.join(self.tmp, "part-%d.zip" % cut)
            with open(part, "wb") as f:
                f.write(archive[:cut])
            url = "http://127.0.0.1:%d%s" % (self.port, bar["href"])
            heads = subprocess.run(["curl", "-sS", "-C", "-", "-o", part, "-D", "-", url], check=True,
                                   capture_output=True, timeout=60).stdout.decode()
            self.assertIn("206", heads.split("\r\n")[0])
            self.assertEqual(phone.headers_of(heads.split("\r\n\r\n")[0])["etag"], tag)
            with open(part, "rb") as f:
                self.assertTrue(f.read() == archive, "resumed at %d" % cut)

        # The list's markup replaced without the second twin: the others stay chosen.
        result = self.browser.call("Runtime.evaluate", {"expression": LIST_CHANGES % CHOSEN[1], "awaitPromise": True,
                                                        "returnByValue": True}, session=self.tab)
        self.assertEqual(result["result"].get("value"), True, result)
        page = self.evaluate(MEASURE)
        self.assertEqual(len(page["rows"]), 11)
        self.assertEqual([b["value"] for b in page["boxes"] if b["checked"]], [str(CHOSEN[0]), str(CHOSEN[2])])
        self.assertEqual(unstamped(page["bar"]["href"]), "/all/2%20files%20from%20FerryLink.zip?f={},{}".format(
            CHOSEN[0], CHOSEN[2]))
        self.assertEqual(len(split(get(self.port, page["bar"]["href"]))[1]),
                         len(archive) - (len(self.data[1]) + 30 + 12 + 9 + 16 + 46 + 12 + 9))

    def test_c_the_spanish_page_chooses_in_spanish(self):
        self.load(self.port, "es", "1")
        for i in CHOSEN[:2]:
            self.tap_at(self.evaluate(TAP_TARGET % i))
        page = self.evaluate(MEASURE)
        self.assertEqual(page["boxes"][0]["label"], "Elegir foto.jpg, Vacaciones")
        self.assertEqual(page["rows"][1]["folder"], "Escritorio")
        self.assertRegex(page["bar"]["text"], r"^Descargar 2 archivos \u00b7 1,6 MB$")
        self.assertEqual(unstamped(page["bar"]["href"]), "/all/2%20archivos%20de%20FerryLink.zip?f=0,1")
        self.shot("chosen-es.png")

    def test_b_the_keyed_page_puts_the_newest_text_the_text_box_and_the_archive_first(self):
        self.program.click(phone.CHECK_BOX_AT)
        xdotool("mousemove", 1200, 1000)
        shot = self.program.shot_until("receiving.png", lambda s: (s.decode() or "").find("/r/") > 0)
        keyed = urllib.parse.urlsplit(shot.decode()).path
        text = "Wi-Fi: casa-ana / clave 7391"
        self.program.click(FIELD_AT)
        xdotool("windowfocus", "--sync", self.program.window)
        type_text(text, ARGS.probe)
        xdotool("key", "Return")
        xdotool("mousemove", 1200, 1000)
        page = self.load(self.port, "en", "1", keyed)
        self.browser.wait_until(lambda: self.evaluate(MEASURE)["newestText"], 10, "the PC's text")
        page = self.evaluate(MEASURE)
        self.assertIn(text, page["newestText"])
        for what in ("newest", "textBox", "all"):
            self.on_first_screen(page[what], what)
        self.assertLess(page["textBox"]["bottom"], page["upload"]["top"])
        self.assertLessEqual(page["upload"]["bottom"], page["all"]["top"])
        self.assertLess(page["all"]["bottom"], page["rows"][0]["box"]["top"])
        print("\nkeyed page: text %.0f-%.0f, box %.0f-%.0f, upload %.0f-%.0f, archive %.0f-%.0f px" % (
            page["newest"]["top"], page["newest"]["bottom"], page["textBox"]["top"], page["textBox"]["bottom"],
            page["upload"]["top"], page["upload"]["bottom"], page["all"]["top"], page["all"]["bottom"]),
            file=sys.stderr)
        self.shot("keyed-page-en.png")
        self.shot("keyed-page-whole-en.png", whole=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True, help="window_probe.exe: types into the window")
    ARGS, rest = parser.parse_known_args()
    e2e_window.ARGS = phone.ARGS = ARGS
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
