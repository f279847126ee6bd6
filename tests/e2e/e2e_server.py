#!/usr/bin/env python3
"""FerryLink end to end: start the program with files, download them over loopback, end it."""
import argparse
import hashlib
import os
import select
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from ferry_e2e import StalledDownload, exchange, find_port, get, split, start_program

ARGS = None
NOT_FOUND = b"HTTP/1.1 404 Not Found\r\nContent-Length: 14\r\n\r\nFile not found"


class Session:
    """One run of the program with files; finds its port by asking each candidate for its page."""

    def __init__(self, files, marker, env_lang=None):
        self.proc = start_program(ARGS.program, files, ARGS.wine, env_lang)
        self.port = find_port(self.proc, marker)
        if self.port is None:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("the program never answered with its page")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def end(self):
        answer = get(self.port, "/shutdown")
        try:
            code = self.proc.wait(timeout=20)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
        out, err = self.proc.communicate()
        return answer, code, out, err


def read_side_by_side(port, paths, lead=1 << 20, stall=10, seconds=120):
    """Downloads the paths over one connection each, never reading one answer more than `lead`
    bytes ahead of another that has not ended: a server that sends one answer only after another
    leaves them both stuck, which fails once nothing has come for `stall` seconds (well before the
    server's own send limit would drop the first). The answers, in order."""
    socks = []
    try:
        for path in paths:
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)  # the server's pace follows our reads
            s.connect(("127.0.0.1", port))
            s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % path).encode())
            socks.append(s)
        got = [bytearray() for _ in paths]
        ended = [False] * len(paths)
        deadline = time.monotonic() + seconds
        while not all(ended):
            behind = min(len(got[i]) for i in range(len(paths)) if not ended[i])
            allowed = [socks[i] for i in range(len(paths)) if not ended[i] and len(got[i]) - behind < lead]
            left = min(stall, deadline - time.monotonic())
            readable = select.select(allowed, [], [], left)[0] if left > 0 else []
            if not readable:
                raise AssertionError("the downloads stalled at %s bytes" % [len(g) for g in got])
            for s in readable:
                i = socks.index(s)
                data = s.recv(65536)
                if data:
                    got[i] += data
                else:
                    ended[i] = True
        return [bytes(g) for g in got]
    finally:
        for s in socks:
            s.close()


class EndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="ferry-e2e-")
        d = cls.tmp.name
        cls.marker = "big-%d.bin" % os.getpid()
        cls.contents = {
            "empty.bin": b"",
            cls.marker: os.urandom(3 * 1024 * 1024 + 17),
            "canción ñ.txt": "¡hola, teléfono!\n".encode("utf-8"),
        }
        cls.paths = []
        for name, data in cls.contents.items():
            path = os.path.join(d, name)
            with open(path, "wb") as f:
                f.write(data)
            cls.paths.append(path)
        cls.sparse = os.path.join(d, "sparse-5g.bin")
        with open(cls.sparse, "wb") as f:
            f.truncate(5 * 1024 ** 3)
            f.seek(5 * 1024 ** 3 - 5)
            f.write(b"tail!")
        cls.missing = os.path.join(d, "missing.txt")
        # Listed, but nothing a phone could download: a device, and (natively) a FIFO that nobody
        # writes to, which would hold a reader for ever. (A folder is never listed: its files are.)
        cls.not_files = ["CON"]
        if not ARGS.wine:
            cls.not_files.append(os.path.join(d, "fifo"))
            os.mkfifo(cls.not_files[-1])
        cls.listed = cls.paths + [cls.missing, cls.sparse] + cls.not_files
        cls.session = Session(cls.listed, cls.marker)

    @classmethod
    def tearDownClass(cls):
        cls.session.kill()
        cls.tmp.cleanup()

    def test_page_in_both_languages(self):
        head, body = split(get(self.session.port, "/", "Accept-Language: en-US,en;q=0.9\r\n"))
        self.assertTrue(head.startswith("HTTP/1.1 200 OK"))
        text = body.decode("utf-8")
        for i, name in enumerate(list(self.contents) + ["missing.txt", "sparse-5g.bin"]):
            # Every link carries the session's stamp.
            self.assertRegex(text, "<a href='/dl/%d\\?s=[2-9a-z]{8}' class='btn btn-download f' aria-label='" % i)
            self.assertIn("<span class='fn'>Download %s</span>" % name, text)
        self.assertIn("END SESSION", text)
        _, body = split(get(self.session.port, "/"))
        self.assertIn("Descargar canción ñ.txt", body.decode("utf-8"))
        self.assertIn("TERMINAR SESIÓN", body.decode("utf-8"))

    def test_every_download_is_byte_identical_under_its_own_name(self):
        for i, (name, data) in enumerate(self.contents.items()):
            head, body = split(get(self.session.port, "/dl/%d" % i))
            encoded = urllib.parse.quote(name, safe="!#$&+^`|")  # RFC 5987's attr-char stays as it is
            self.assertIn("Content-Disposition: attachment; filename=\"%s\"; filename*=UTF-8''%s\r\n"
                          % (name, encoded), head)
            self.assertIn("Content-Length: %d\r\n" % len(data), head)
            self.assertEqual(hashlib.sha256(body).hexdigest(), hashlib.sha256(data).hexdigest(), name)

    def test_missing_file_and_unknown_index(self):
        self.assertEqual(get(self.session.port, "/dl/3"), NOT_FOUND)
        self.assertEqual(get(self.session.port, "/dl/%d" % len(self.listed)), b"")

    def test_what_is_no_regular_file_gets_404_at_once(self):
        first = len(self.listed) - len(self.not_files)
        for i, path in enumerate(self.not_files, first):
            self.assertEqual(get(self.session.port, "/dl/%d" % i, timeout=10), NOT_FOUND, path)
        self.assertIn(self.marker.encode(), get(self.session.port, "/"))

    def test_another_host_name_gets_421_and_no_file_bytes(self):
        # What a page on a DNS name rebound to this machine sends.
        for path in ("/dl/2", "/", "/shutdown"):
            answer = exchange(self.session.port, "GET %s HTTP/1.1\r\nHost: rebind.example:%d\r\n"
                              "Sec-Fetch-Site: same-origin\r\n\r\n" % (path, self.session.port))
            self.assertEqual(answer, b"HTTP/1.1 421 Misdirected Request\r\nContent-Length: 19\r\n"
                                     b"Connection: close\r\n\r\nMisdirected request", path)
        self.assertIsNone(self.session.proc.poll())

    def test_shutdown_from_another_site_gets_403_and_the_session_goes_on(self):
        # <img src="http://PC:PORT/shutdown"> on any other page the phone visits.
        answer = exchange(self.session.port, "GET /shutdown HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                          "Sec-Fetch-Site: cross-site\r\nOrigin: http://evil.example\r\n\r\n" % self.session.port)
        self.assertEqual(answer, b"HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\nConnection: close\r\n\r\nForbidden")
        head, body = split(get(self.session.port, "/"))
        self.assertTrue(head.startswith("HTTP/1.1 200 OK"), head)
        self.assertIn(self.marker.encode(), body)
        self.assertIsNone(self.session.proc.poll())

    def test_curl_ranges_and_resume(self):
        data = self.contents[self.marker]
        url = "http://127.0.0.1:%d/dl/1" % self.session.port
        out = os.path.join(self.tmp.name, "part.bin")
        subprocess.run(["curl", "-sS", "-r", "1000-1999", "-o", out, url], check=True, timeout=60)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), data[1000:2000])
        # A download cut at an odd point, then resumed where the file on disk ends.
        with open(out, "wb") as f:
            f.write(data[:1234567])
        subprocess.run(["curl", "-sS", "-C", "-", "-o", out, url], check=True, timeout=60)
        with open(out, "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).digest(), hashlib.sha256(data).digest())
        head, _ = split(get(self.session.port, "/dl/1", "Range: bytes=%d-\r\n" % len(data)))
        self.assertTrue(head.startswith("HTTP/1.1 416 Range Not Satisfiable"), head)

    def test_five_gib_file_has_its_full_length_and_a_range_near_its_end(self):
        head, body = split(get(self.session.port, "/dl/4", "Range: bytes=-5\r\n"))
        self.assertIn("Content-Range: bytes 5368709115-5368709119/5368709120\r\n", head)
        self.assertEqual(body, b"tail!")
        with socket.create_connection(("127.0.0.1", self.session.port), timeout=20) as s:
            s.sendall(b"GET /dl/4 HTTP/1.1\r\n\r\n")
            head = s.recv(1024).decode("utf-8")  # only the header: the body is left unread
        self.assertIn("Content-Length: 5368709120\r\n", head)

    def test_zz_shutdown_ends_the_program_with_status_0(self):
        answer, code, out, err = self.session.end()
        self.assertIn("SESIÓN TERMINADA".encode("utf-8"), answer)
        self.assertEqual(code, 0)
        self.assertEqual(out, b"")  # the program writes nothing


class ManyAtOnce(unittest.TestCase):
    """Several phones at once on one run of the program, which the last test ends."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="ferry-e2e-")
        cls.marker = "video-%d.bin" % os.getpid()
        # Each much larger than the socket buffers on both sides together.
        cls.contents = [(cls.marker, os.urandom(24 << 20)), ("audio.bin", os.urandom(16 << 20))]
        paths = []
        for name, data in cls.contents:
            paths.append(os.path.join(cls.tmp.name, name))
            with open(paths[-1], "wb") as f:
                f.write(data)
        cls.session = Session(paths, cls.marker)

    @classmethod
    def tearDownClass(cls):
        cls.session.kill()
        cls.tmp.cleanup()

    def test_a_two_downloads_run_side_by_side_and_arrive_whole(self):
        answers = read_side_by_side(self.session.port, ["/dl/0", "/dl/1"])
        for (name, data), answer in zip(self.contents, answers):
            head, body = split(answer)
            self.assertTrue(head.startswith("HTTP/1.1 200 OK"), head)
            self.assertEqual(len(body), len(data), name)
            self.assertEqual(hashlib.sha256(body).digest(), hashlib.sha256(data).digest(), name)

    def test_z_shutdown_during_a_stalled_download_ends_the_program_at_once(self):
        size = len(self.contents[0][1])
        stalled = StalledDownload(self.session.port, "/dl/0")
        self.assertIn("Content-Length: %d\r\n" % size, split(stalled.answer)[0])
        start = time.monotonic()
        answer, code, out, _ = self.session.end()
        took = time.monotonic() - start
        print("\nshutdown with a stalled download: ended after %.2f s" % took, file=sys.stderr)
        self.assertIn("SESIÓN TERMINADA".encode("utf-8"), answer)
        self.assertEqual(code, 0)
        self.assertEqual(out, b"")
        # The stalled download does not hold the session open until the send limit (20 s) cuts
        # it. Ten seconds: ten times what the end takes under a sanitizer or wine, half that limit.
        self.assertLess(took, 10.0)
        received, ended = stalled.read_to_end()
        self.assertTrue(ended, "the stalled download's connection stayed open")
        self.assertLess(received, size, "the download was not cut")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--wine", action="store_true")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
