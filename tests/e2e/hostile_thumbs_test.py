#!/usr/bin/env python3
"""Hostile pictures under wine: two TIFFs that stop Windows' imaging component (one whose list of
images points back to itself, one with 5,000 one-pixel images) get no thumbnail, while the page,
every other thumbnail and every download still come, and the session still ends; the workers
that decoded them are gone with it."""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from ferry_e2e import find_port, get, split, start_program

ARGS = None
ANSWER_SECONDS = 10  # the page or a download while a picture stops its decoder: one comes at once
THUMBS_SECONDS = 120  # every thumbnail settled: two pictures at the worker's time limit, with room


def tiff_ifd(count, next_at, pixel_at):
    """One image's list of tags (1 x 1, 8-bit grey, one strip of one byte at pixel_at)."""
    tags = [(256, 3, 1, 1), (257, 3, 1, 1), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
            (273, 4, 1, pixel_at), (278, 3, 1, 1), (279, 4, 1, 1)]
    assert count == len(tags)
    body = struct.pack("<H", len(tags))
    for tag, kind, n, value in tags:
        body += struct.pack("<HHII", tag, kind, n, value)
    return body + struct.pack("<I", next_at)


def looped_tiff():
    """110 bytes: the header, then one list of tags whose next list is itself."""
    data = b"II*\x00" + struct.pack("<I", 8) + tiff_ifd(8, 8, 0)
    assert len(data) == 110
    return data


def many_images_tiff(images=5000):
    """5,000 one-pixel images, each list pointing at the next."""
    size = 102  # one list of 8 tags
    data = bytearray(b"II*\x00" + struct.pack("<I", 8))
    pixel_at = 8 + images * size
    for i in range(images):
        next_at = 8 + (i + 1) * size if i + 1 < images else 0
        data += tiff_ifd(8, next_at, pixel_at)
    return bytes(data + b"\x80")


def timed_get(port, path):
    start = time.monotonic()
    answer = get(port, path, timeout=ANSWER_SECONDS)
    return answer, time.monotonic() - start


class HostilePictures(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="ferry-hostile-")
        folder = self.tmp.name
        self.names = ["first.jpg", "loop.tif", "many.tif", "second.png", "notes.txt", "third.jpg"]
        self.paths = [os.path.join(folder, n) for n in self.names]
        subprocess.run(["convert", "-size", "400x300", "xc:red", "-set", "comment", os.urandom(8).hex(),
                        self.paths[0]], check=True)
        with open(self.paths[1], "wb") as f:
            f.write(looped_tiff())
        with open(self.paths[2], "wb") as f:
            f.write(many_images_tiff())
        subprocess.run(["convert", "-size", "300x300", "xc:blue", self.paths[3]], check=True)
        with open(self.paths[4], "wb") as f:
            f.write(b"plain words\n" * 1000)
        subprocess.run(["convert", "-size", "200x400", "xc:green", self.paths[5]], check=True)
        with open(self.paths[0], "rb") as f:
            self.first = f.read()
        self.proc = start_program(ARGS.program, self.paths, wine=True)
        self.port = find_port(self.proc, self.names[0],
                              owned=lambda port: get(port, "/dl/0", timeout=5).endswith(self.first))
        if self.port is None:
            self.end()
            raise AssertionError("the program never answered with its page")

    def end(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.tmp.cleanup()

    def tearDown(self):
        self.end()

    def workers(self):
        """This build's thumbnail workers still running."""
        out = subprocess.run(["ps", "-eo", "args"], capture_output=True, text=True).stdout
        exe = os.path.basename(ARGS.program)
        return [line for line in out.splitlines() if exe in line and "--thumbnail-worker" in line]

    def test_hostile_tiffs_get_no_thumbnail_and_nothing_else_waits(self):
        # The decoders are listed once the thumbnails' thread has started: until then no page offers any.
        page = b""
        for _ in range(100):
            page = get(self.port, "/", timeout=ANSWER_SECONDS)
            if b"/thumb/" in page:
                break
            time.sleep(0.2)
        for i in (1, 2):
            self.assertIn(b"/thumb/%d" % i, page, "the TIFFs are offered thumbnails, as any TIFF is")
        settled = {}
        slowest = 0.0
        began = time.monotonic()
        deadline = time.monotonic() + THUMBS_SECONDS
        pictures = [0, 1, 2, 3, 5]
        while len(settled) < len(pictures) and time.monotonic() < deadline:
            for i in pictures:
                if i in settled:
                    continue
                head, body = split(get(self.port, "/thumb/%d" % i, timeout=ANSWER_SECONDS))
                if " 503 " not in head.split("\r\n")[0]:
                    settled[i] = (head.split("\r\n")[0], body, time.monotonic() - began)
            # Meanwhile the page and every download answer at once, whatever the decoder does.
            answer, took = timed_get(self.port, "/")
            self.assertIn(self.names[0].encode(), answer)
            slowest = max(slowest, took)
            for i, path in enumerate(self.paths):
                answer, took = timed_get(self.port, "/dl/%d" % i)
                with open(path, "rb") as f:
                    self.assertEqual(split(answer)[1], f.read(), self.names[i])
                slowest = max(slowest, took)
            time.sleep(0.3)
        print("\nslowest page or download while the pictures were decoded: %.2f s; settled: %s" %
              (slowest, ", ".join("%s %.1f s" % (self.names[i], settled[i][2]) for i in sorted(settled))),
              file=sys.stderr)
        self.assertEqual(sorted(settled), pictures, "thumbnails still pending after %d s" % THUMBS_SECONDS)
        for i in (0, 3, 5):
            status, body, _ = settled[i]
            self.assertIn(" 200 ", status, self.names[i])
            self.assertTrue(body.startswith(b"\xff\xd8"), self.names[i] + ": not a JPEG")
        for i in (1, 2):
            self.assertIn(" 404 ", settled[i][0], self.names[i] + " got a thumbnail")
        self.assertLess(slowest, ANSWER_SECONDS)

        get(self.port, "/shutdown", timeout=ANSWER_SECONDS)
        self.assertEqual(self.proc.wait(timeout=30), 0)
        for _ in range(100):
            if not self.workers():
                break
            time.sleep(0.1)
        self.assertEqual(self.workers(), [], "a thumbnail worker outlived its session")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
