#!/usr/bin/env python3
"""A stranger guessing a private share's code from many loopback addresses (127.0.0.2 and up), as
fast as its connections go: wrong keys ("GET /r/<key>/") or wrong PINs ("GET /pin?pin=<digits>"),
each from the next address in turn. Prints one line: the answers per second, of which 403 (a wrong
code looked at, or an address refused) and 429 (slowed: not looked at), and the median and 95th
percentile of one answer's time. Meanwhile one more address (127.0.0.254) asks for the PIN's page
now and then, timed: the server goes on serving others while it slows the guesses."""
import argparse
import random
import socket
import statistics
import string
import threading
import time

ALPHABET = "23456789abcdefghjkmnpqrstuvwxyz"


def ask(port, source, target, timeout=10):
    """The status code of GET target from 127.0.0.<source>, and the seconds it took; 0 on failure."""
    start = time.monotonic()
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            s.settimeout(timeout)
            s.bind(("127.0.0.%d" % source, 0))
            s.connect(("127.0.0.1", port))
            s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % target).encode())
            head = b""
            while b"\r\n" not in head:
                data = s.recv(4096)
                if not data:
                    break
                head += data
            while s.recv(65536):
                pass
        return int(head.split(b" ", 2)[1]), time.monotonic() - start
    except (OSError, ValueError, IndexError):
        return 0, time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("--kind", choices=("keys", "pins"), default="keys")
    parser.add_argument("--addresses", type=int, default=250)
    parser.add_argument("--connections", type=int, default=16)
    parser.add_argument("--seconds", type=float, default=30)
    args = parser.parse_args()
    lock = threading.Lock()
    counts, times, others = {}, [], []
    end = time.monotonic() + args.seconds
    turn = [0]

    def guesser():
        rng = random.Random()
        while time.monotonic() < end:
            with lock:
                source = 2 + turn[0] % args.addresses
                turn[0] += 1
            if args.kind == "keys":
                target = "/r/%s/" % "".join(rng.choice(ALPHABET) for _ in range(10))
            else:
                target = "/pin?pin=%06d" % rng.randrange(1000000)
            status, took = ask(args.port, source, target)
            with lock:
                counts[status] = counts.get(status, 0) + 1
                times.append(took)

    def other():
        while time.monotonic() < end:
            status, took = ask(args.port, 254, "/")
            if status == 403:
                others.append(took)
            time.sleep(0.2)

    threads = [threading.Thread(target=guesser) for _ in range(args.connections)] + [threading.Thread(target=other)]
    start = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    seconds = time.monotonic() - start
    total = sum(counts.values())
    p95 = sorted(times)[int(0.95 * (len(times) - 1))] if times else 0
    print("%-5s %8.1f %8.1f %8.1f %8d %9.1f %9.1f %9.1f" % (
        args.kind, total / seconds, counts.get(403, 0) / seconds, counts.get(429, 0) / seconds,
        total - counts.get(403, 0) - counts.get(429, 0),
        1000 * statistics.median(times) if times else 0, 1000 * p95,
        1000 * statistics.median(others) if others else -1))


if __name__ == "__main__":
    main()
