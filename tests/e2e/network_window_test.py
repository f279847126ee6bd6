#!/usr/bin/env python3
"""The serving screen's address line on a machine with two networks, under wine inside a network
namespace the test makes (so the adapters are the test's own, and changing them touches nothing
else): the line names the best ranked adapter and its address, a click moves the QR code to the
next, the QR code follows when the advertised address goes or changes, and with no address at
all the line says so. The QR code is read from screenshots as a phone's camera would. Saves
docs/serving-address-en.png.

Needs root (network namespaces), DISPLAY, xdotool, ImageMagick and zbarimg; exits 77 (skipped)
without them."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from ferry_e2e import DOCS, FIRST_PORT, WINE_RUN, get, windows_path
from e2e_window import SERVING_ROWS, Shot, tools_missing, xdotool

ARGS = None
INSIDE = "FERRY_NETNS_INSIDE"  # set once the script runs in its own namespace
STATUS = SERVING_ROWS["status"]
ADDRESS_AT = (160, (STATUS[0] + STATUS[1]) // 2)
INK_SLACK = 4
FOLLOW_SECONDS = 20  # the window looks at the adapters every few seconds


def ip(*args):
    subprocess.run(["ip", *args], check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)


class NetworkWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        ip("link", "set", "lo", "up")
        # A virtual switch without a gateway, listed first, and the Wi-Fi with the default route.
        for name, address in (("vEthernet", "172.20.0.1/20"), ("Wi-Fi", "192.168.50.7/24")):
            ip("link", "add", name, "type", "veth", "peer", "name", name + "-peer")
            ip("addr", "add", address, "dev", name)
            ip("link", "set", name, "up")
            ip("link", "set", name + "-peer", "up")
        ip("route", "add", "default", "via", "192.168.50.1", "dev", "Wi-Fi")
        cls.tmp = tempfile.mkdtemp(prefix="ferry-network-window-")
        # Wine reads the adapters in its own service process: a prefix and wineserver of this namespace.
        cls.env = dict(os.environ, WINEPREFIX=os.path.join(cls.tmp, "prefix"), WINEDEBUG="-all", LC_ALL="C.UTF-8",
                       LANG="en_US.UTF-8", WINEDLLOVERRIDES="mscoree,mshtml=")
        subprocess.run(["wine", "wineboot", "-i"], env=cls.env, stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=240)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, capture_output=True, timeout=60)
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def width_of(self, text):
        out = subprocess.run([WINE_RUN, ARGS.probe, "width", text], env=self.env, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=120)
        return float(out.stdout.decode().strip())

    def shot_until(self, what, ready, seconds=FOLLOW_SECONDS):
        path = os.path.join(self.tmp, "window.png")
        deadline = time.monotonic() + seconds
        while True:
            shot = Shot(self.window, path)
            if ready(shot):
                return shot
            if time.monotonic() > deadline:
                self.fail("the window never showed %s (QR code: %s, status ink %d)"
                          % (what, shot.decode(), shot.ink_width(STATUS)))
            time.sleep(0.2)

    def line_is(self, width):
        return lambda shot: abs(shot.ink_width(STATUS) - width) <= INK_SLACK

    def test_the_address_line_names_the_network_a_click_moves_on_and_the_qr_code_follows_the_network(self):
        shared = os.path.join(self.tmp, "shared.txt")
        with open(shared, "w") as f:
            f.write("a file to share\n")
        proc = subprocess.Popen(["wine", ARGS.program, windows_path(shared)], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (proc.kill(), proc.wait()))
        xdotool("mousemove", 1200, 1000)  # off the window: the line shows no hover
        for _ in range(600):
            found = xdotool("search", "--all", "--onlyvisible", "--pid", proc.pid, "--name", "^FerryLink$")
            if found:
                self.window = found[0]
                break
            self.assertIsNone(proc.poll(), "FerryLink ended before its window showed")
            time.sleep(0.1)
        else:
            self.fail("no FerryLink window")
        port = FIRST_PORT  # alone in its namespace
        wifi, switch = "http://192.168.50.7:%d" % port, "http://172.20.0.1:%d" % port

        # The best ranked network first, named; the line is the adapter and its address.
        wifi_line = self.width_of("Wi-Fi · 192.168.50.7")
        shot = self.shot_until("the Wi-Fi named", lambda s: s.decode() == wifi and self.line_is(wifi_line)(s))
        os.makedirs(DOCS, exist_ok=True)
        shutil.copyfile(shot.path, os.path.join(DOCS, "serving-address-en.png"))

        # A click on the line: the next address in the ranking, and the QR code with it.
        xdotool("mousemove", "--window", self.window, ADDRESS_AT[0], ADDRESS_AT[1], "click", "1")
        xdotool("mousemove", 1200, 1000)
        switch_line = self.width_of("vEthernet · 172.20.0.1")
        self.shot_until("the switch chosen", lambda s: s.decode() == switch and self.line_is(switch_line)(s), 10)

        # The chosen address goes: the QR code follows the one left, whose line is the address to type.
        ip("addr", "del", "172.20.0.1/20", "dev", "vEthernet")
        self.shot_until("the Wi-Fi again", lambda s: s.decode() == wifi and self.line_is(self.width_of(wifi))(s))

        # No address at all: the line says so, and the QR code keeps the port until one comes; here
        # it must no longer name an address.
        ip("addr", "del", "192.168.50.7/24", "dev", "Wi-Fi")
        no_network = self.width_of("No network: connect this PC to the phone's Wi-Fi")
        self.shot_until("no network", lambda s: s.decode() in (None, "http://:%d" % port)
                        and (self.line_is(no_network)(s) if no_network <= 312 else s.ink_width(STATUS) > 0))

        # A new lease: the QR code follows.
        ip("addr", "add", "192.168.50.8/24", "dev", "Wi-Fi")
        lease = "http://192.168.50.8:%d" % port
        self.shot_until("the new lease", lambda s: s.decode() == lease)

        # The first request: the line tells that a phone came, and from where.
        get(port, "/")
        self.shot_until("the phone connected", self.line_is(self.width_of("Phone connected: 127.0.0.1")), 5)

        get(port, "/shutdown")
        self.assertEqual(proc.wait(timeout=60), 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    global ARGS
    ARGS, rest = parser.parse_known_args()
    if not os.environ.get(INSIDE):
        missing = tools_missing()
        if missing:
            print("skipped: " + missing)
            return 77
        if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
            print("skipped: no network namespaces here")
            return 77
        env = dict(os.environ, **{INSIDE: "1"})
        return subprocess.run(["unshare", "-n", sys.executable, os.path.abspath(__file__), *sys.argv[1:]],
                              env=env).returncode
    result = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
