#!/usr/bin/python3
"""Prints the ids of the windows in the Composite overlay of $DISPLAY, one a
line: a locked saver's cover stands there, and the root's list of children
(xwininfo -root -tree) leaves the overlay out. Its own connection lets the
overlay go again as it ends."""
from Xlib import display

d = display.Display()
overlay = d.screen().root.composite_get_overlay_window().overlay_window
for w in overlay.query_tree().children:
    print(hex(w.id))
d.close()
