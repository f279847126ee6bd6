#!/usr/bin/env python3
""""Download all" end to end: the program's archive of real files, read by three independent
readers (Info-ZIP's unzip, Python's zipfile, bsdtar), resumed by curl, refused a stale resume,
cut short when a file changes under it, and never with a kept CRC for a file rewritten in place
with its time put back. --big adds the 5 GiB case (a sparse file)."""
import argparse
import hashlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import uuid
import zipfile

from ferry_e2e import StalledDownload, find_port, get, split, start_program

ARGS = None
GiB = 1 << 30


class Session:
    """The program serving `files` (name: bytes, or an int for a sparse file of that size),
    written into a fresh folder under subfolders so that two may share a base name."""

    def __init__(self, files, paths=None):
        if paths:
            self.folder, self.paths, self.marker = None, paths, os.path.basename(paths[-1])
            self.start()
            return
        self.folder = tempfile.mkdtemp(prefix="ferry-zip-")
        self.marker = "m%s.txt" % uuid.uuid4().hex[:12]
        self.paths = []
        for i, (name, content) in enumerate(list(files.items()) + [(self.marker, b"marker")]):
            sub = os.path.join(self.folder, str(i))
            os.mkdir(sub)
            path = os.path.join(sub, name.split("|")[0])
            with open(path, "wb") as f:
                if isinstance(content, int):
                    f.truncate(content)
                else:
                    f.write(content)
            self.paths.append(path)
        self.start()

    @staticmethod
    def over(paths):
        """Another run of the program over the same files: it knows none of their CRCs."""
        return Session(None, paths)

    def start(self):
        self.proc = start_program(ARGS.program, self.paths, ARGS.wine)
        self.port = find_port(self.proc, self.marker)
        if self.port is None:
            self.end()
            raise AssertionError("the program never answered with its page")

    def url(self, path="/all"):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def end(self, keep_files=False):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        if self.folder and not keep_files:
            shutil.rmtree(self.folder, ignore_errors=True)


def head_field(head, name):
    for line in head.split("\r\n"):
        if line.lower().startswith(name.lower() + ":"):
            return line.split(":", 1)[1].strip()
    return None


def download(session, target, headers=""):
    """The archive's answer, the body written to `target` with the runs of zeros left as holes
    (a 5 GiB archive of a sparse file stays small on disk). The head as text and the body's length."""
    with socket.create_connection(("127.0.0.1", session.port), timeout=60) as s:
        s.sendall(("GET /all HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % headers).encode())
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        head, _, rest = data.partition(b"\r\n\r\n")
        length = 0
        zero = bytes(1 << 20)
        with open(target, "wb") as f:
            chunk = rest
            for _ in range(1 << 22):  # bounded: 64 KiB reads, far past 12 GiB
                if chunk:
                    if chunk.count(0) == len(chunk) and len(chunk) <= len(zero):
                        f.seek(len(chunk), os.SEEK_CUR)
                    else:
                        f.write(chunk)
                    length += len(chunk)
                chunk = s.recv(1 << 20)
                if not chunk:
                    break
            f.truncate(length)
    return head.decode(), length


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900)


def file_digest(path, start=0):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        f.seek(start)
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


class ArchiveCase(unittest.TestCase):
    def check_readers(self, archive, session, names):
        """unzip, zipfile and bsdtar all read the archive whole, each member byte for byte the
        file it came from, under `names` in list order."""
        tested = run(["unzip", "-t", archive])
        self.assertEqual(tested.returncode, 0, tested.stdout.decode(errors="replace"))
        with zipfile.ZipFile(archive) as z:
            infos = z.infolist()
            self.assertEqual([i.filename for i in infos], names)
            self.assertIsNone(z.testzip())
            for info, path in zip(infos, session.paths):
                self.assertEqual(info.compress_type, zipfile.ZIP_STORED)
                self.assertTrue(info.flag_bits & 0x800, "UTF-8 names")
                self.assertEqual(info.file_size, os.path.getsize(path))
                when = time.mktime(info.date_time + (0, 0, -1))
                self.assertLessEqual(abs(when - os.path.getmtime(path)), 2, info.filename)
        listed = run(["bsdtar", "-tf", archive])
        self.assertEqual(listed.stdout.decode().splitlines(), names)
        return infos

    def compare_extracted(self, archive, session, names):
        out = tempfile.mkdtemp(prefix="ferry-unzip-")
        try:
            extracted = run(["bsdtar", "-xf", archive, "-C", out])
            self.assertEqual(extracted.returncode, 0, extracted.stdout)
            for name, path in zip(names, session.paths):
                self.assertEqual(file_digest(os.path.join(out, name)), file_digest(path), name)
        finally:
            shutil.rmtree(out, ignore_errors=True)


class Archive(ArchiveCase):
    FILES = {
        "foto.jpg": os.urandom(3_000_000),
        "foto.jpg|again": os.urandom(12_345),
        "FOTO.JPG": b"upper",
        "ni\u00f1o \u00f1.txt": "hola, ni\u00f1o".encode(),
        "vac\u00edo.txt": b"",
    }
    NAMES = ["foto.jpg", "foto (2).jpg", "FOTO (3).JPG", "ni\u00f1o \u00f1.txt", "vac\u00edo.txt"]

    def setUp(self):
        self.session = Session(self.FILES)
        self.names = self.NAMES + [self.session.marker]
        self.work = tempfile.mkdtemp(prefix="ferry-zip-out-")

    def tearDown(self):
        self.session.end()
        shutil.rmtree(self.work, ignore_errors=True)

    def fetch(self, headers=""):
        path = os.path.join(self.work, "all-%d.zip" % len(os.listdir(self.work)))
        head, length = download(self.session, path, headers)
        return head, length, path

    def test_three_readers_read_every_file_byte_for_byte(self):
        for lang, name in (("", "6 archivos de FerryLink.zip"), ("Accept-Language: en\r\n", "6 files from FerryLink.zip")):
            head, length, path = self.fetch(lang)
            self.assertTrue(head.startswith("HTTP/1.1 200 OK\r\n"), head)
            self.assertEqual(int(head_field(head, "Content-Length")), length)
            self.assertEqual(length, os.path.getsize(path))
            self.assertEqual(head_field(head, "Content-Type"), "application/zip")
            quoted = name.replace(" ", "%20")
            self.assertEqual(head_field(head, "Content-Disposition"),
                             "attachment; filename=\"%s\"; filename*=UTF-8''%s" % (name, quoted))
            self.assertRegex(head_field(head, "ETag"), r'^"[^"]+"$')
        self.check_readers(path, self.session, self.names)
        self.compare_extracted(path, self.session, self.names)

    def test_curl_resumes_byte_identical_from_any_piece(self):
        _, length, whole = self.fetch()
        first = 30 + len("foto.jpg") + 9
        cuts = {
            "in the first file's data": first + 1_000_000,
            "in the second file's header": first + 3_000_000 + 16 + 10,
            "in the second file's data": first + 3_000_000 + 16 + 30 + 12 + 9 + 100,
            "in the central directory": length - 200,
            "before the last byte": length - 1,
        }
        with open(whole, "rb") as f:
            full = f.read()
        # This run keeps the CRCs the whole download worked out; a new run of the program over the
        # same files knows none and reads what the range skips.
        fresh = {"in the first file's data", "in the central directory"}
        for what, cut in cuts.items():
            part = os.path.join(self.work, "part.zip")
            with open(part, "wb") as f:
                f.write(full[:cut])
            again = Session.over(self.session.paths) if what in fresh else None
            try:
                url = (again or self.session).url()
                done = run(["curl", "-sS", "-C", "-", "-o", part, url])
            finally:
                if again:
                    again.end(keep_files=True)
            self.assertEqual(done.returncode, 0, what + ": " + done.stdout.decode())
            with open(part, "rb") as f:
                self.assertTrue(f.read() == full, what)

    def test_a_stale_if_range_restarts_from_the_start(self):
        head, length, _ = self.fetch()
        tag = head_field(head, "ETag")
        partial, got, _ = self.fetch("Range: bytes=100-\r\nIf-Range: %s\r\n" % tag)
        self.assertTrue(partial.startswith("HTTP/1.1 206"), partial)
        self.assertEqual(head_field(partial, "Content-Range"), "bytes 100-%d/%d" % (length - 1, length))
        self.assertEqual(head_field(partial, "ETag"), tag)
        changed = self.session.paths[2]
        os.utime(changed, (time.time() + 10, time.time() + 10))
        fresh, got, path = self.fetch("Range: bytes=100-\r\nIf-Range: %s\r\n" % tag)
        self.assertTrue(fresh.startswith("HTTP/1.1 200 OK"), fresh)
        self.assertNotEqual(head_field(fresh, "ETag"), tag)
        self.assertEqual(got, length)
        self.check_readers(path, self.session, self.names)

    def test_a_file_rewritten_with_its_time_put_back_is_never_sent_with_its_old_crc(self):
        _, _, first = self.fetch()
        self.check_readers(first, self.session, self.names)  # the program now keeps every CRC
        rewritten = self.session.paths[0]
        before = os.stat(rewritten)
        with open(rewritten, "r+b") as f:  # in place, the same size
            f.write(os.urandom(before.st_size))
        os.utime(rewritten, ns=(before.st_atime_ns, before.st_mtime_ns))  # as `touch -r` puts it back
        self.assertEqual(os.stat(rewritten).st_mtime_ns, before.st_mtime_ns)
        _, length, again = self.fetch()
        self.assertEqual(os.path.getsize(again), length)
        self.check_readers(again, self.session, self.names)  # unzip -t: no "bad CRC"
        self.compare_extracted(again, self.session, self.names)

    def test_a_file_changed_or_gone_mid_answer_ends_it_short(self):
        big = self.session.paths[0]
        with open(big, "wb") as f:
            f.write(os.urandom(32 << 20))
        for what, change in (("written to", lambda p: os.utime(p, (time.time() + 20, time.time() + 20))),
                             ("removed", os.remove)):
            stalled = StalledDownload(self.session.port, "/all")
            head, _ = split(stalled.answer)
            announced = int(head_field(head, "Content-Length"))
            change(big if what == "written to" else self.session.paths[1])
            got, ended = stalled.read_to_end(seconds=60)
            self.assertTrue(ended, what)
            self.assertLess(got, announced, what)
            if what == "written to":
                self.assertGreaterEqual(got, 32 << 20, "the first file's bytes all went out before the end")

    def test_the_page_offers_the_archive_first_and_only_with_two_files(self):
        page = get(self.session.port, "/", "Accept-Language: en\r\n").decode()
        button = page.find("href='/all/")
        self.assertGreater(button, 0)
        self.assertLess(button, page.find("href='/dl/0?s="))
        self.assertIn("Download all (6 files)", page)
        self.assertIn("3.0 MB", page)
        one = Session({})
        try:
            self.assertNotIn("href='/all", get(one.port, "/").decode())
        finally:
            one.end()


class BigArchive(ArchiveCase):
    """A 5 GiB sparse file first, so that the three small ones lie past 4 GiB too."""

    def test_five_gib_whole_and_resumed_at_four_and_a_half(self):
        session = Session({"big.iso": 5 * GiB, "a.txt": b"a" * 1000, "b.bin": os.urandom(70000)})
        work = tempfile.mkdtemp(prefix="ferry-zip-out-")
        try:
            path = os.path.join(work, "all.zip")
            head, length = download(session, path)
            self.assertEqual(int(head_field(head, "Content-Length")), length)
            self.assertGreater(length, 5 * GiB)
            names = ["big.iso", "a.txt", "b.bin", session.marker]
            self.check_readers(path, session, names)
            out = run(["bsdtar", "-xOf", path, "b.bin"]).stdout
            with open(session.paths[2], "rb") as f:
                self.assertEqual(out, f.read())

            # A resume at 4.5 GiB in a new run, which knows no CRC: its first byte, and a page for
            # another phone meanwhile, long before the 4.5 GiB before it are read for the CRC (tens
            # of seconds under a sanitizer). Each within five seconds: ten times what they take.
            session.proc.kill()
            session.proc.wait()
            session.proc.stdout.close()
            session.start()
            start = 9 * GiB // 2
            tag = head_field(head, "ETag")
            s = socket.create_connection(("127.0.0.1", session.port), timeout=60)
            began = time.monotonic()
            s.sendall(("GET /all HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=%d-\r\nIf-Range: %s\r\n\r\n"
                       % (start, tag)).encode())
            first = s.recv(65536)
            self.assertLess(time.monotonic() - began, 5.0)
            self.assertTrue(first.startswith(b"HTTP/1.1 206"), first[:100])
            other = socket.socket()
            other.bind(("127.0.0.2", 0))
            other.settimeout(20)
            other.connect(("127.0.0.1", session.port))
            asked = time.monotonic()
            other.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            self.assertTrue(other.recv(65536).startswith(b"HTTP/1.1 200 OK"))
            self.assertLess(time.monotonic() - asked, 5.0)
            other.close()
            tail = hashlib.sha256()
            _, _, body = first.partition(b"\r\n\r\n")
            got = len(body)
            tail.update(body)
            for _ in range(1 << 16):
                chunk = s.recv(1 << 20)
                if not chunk:
                    break
                tail.update(chunk)
                got += len(chunk)
            s.close()
            self.assertEqual(got, length - start)
            self.assertEqual(tail.hexdigest(), file_digest(path, start))
        finally:
            session.end()
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--big", action="store_true", help="the 5 GiB case alone")
    ARGS, rest = parser.parse_known_args()
    named = [a for a in rest if not a.startswith("-")]
    tests = [] if named else ["BigArchive"] if ARGS.big else ["Archive"]
    unittest.main(argv=[sys.argv[0]] + rest + tests, verbosity=2)
