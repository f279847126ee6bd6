#!/usr/bin/python3
"""A small GTK 3 window that offers one file for dragging, as a file manager does: started by the
window test, dragged from with xdotool. Usage: drag_source.py PATH X Y (run with GDK_BACKEND=x11)."""
import sys
import urllib.parse

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

TITLE = "ferry-drag-source"
URI_TARGET = 0
LIFETIME_S = 120


def main():
    path, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    uri = "file://" + urllib.parse.quote(path)
    window = Gtk.Window(title=TITLE)
    window.set_default_size(200, 100)
    window.move(x, y)
    button = Gtk.Button(label="drag me")
    button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, URI_TARGET)],
                          Gdk.DragAction.COPY)
    button.connect("drag-data-get", lambda _w, _ctx, data, _info, _time: data.set_uris([uri]))
    window.add(button)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    # Ends by itself should the test never close it.
    GLib.timeout_add_seconds(LIFETIME_S, Gtk.main_quit)
    Gtk.main()


if __name__ == "__main__":
    main()
