"""How soon a window shows a phone's first request: grabs the window's pixels (XGetImage, well
under a millisecond a look), sends one GET / to the port, and prints the milliseconds until the
pixels differ, or -1 when they do not within the limit.
Usage: window_change.py WINDOW_ID WIDTH HEIGHT PORT [LIMIT_MS]"""
import ctypes
import ctypes.util
import socket
import sys
import time

ZPIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


def main():
    window, width, height, port = (int(a, 0) for a in sys.argv[1:5])
    limit_ms = int(sys.argv[5]) if len(sys.argv) > 5 else 5000
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("window_change: no display")

    def grab():
        image = x11.XGetImage(display, window, 0, 0, width, height, ALL_PLANES, ZPIXMAP)
        if not image:
            sys.exit("window_change: the window could not be read")
        pixels = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        x11.XFree(image.contents.data)
        x11.XFree(image)
        return pixels

    before = grab()
    start = time.monotonic()
    phone = socket.create_connection(("127.0.0.1", port))
    phone.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
    while (time.monotonic() - start) * 1000 < limit_ms:
        if grab() != before:
            print(round((time.monotonic() - start) * 1000))
            return
        time.sleep(0.002)
    print(-1)


main()
