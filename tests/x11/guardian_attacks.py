#!/usr/bin/python3
"""The locked saver's guardian against a second client that reshapes,
redirects, unmaps, moves, restacks or destroys the windows that cover the
screen (the cover and, where the server offers Composite, the overlay that
holds it), one request at a time and in a flood; on Xvfb alone and with
picom compositing.

Usage: guardian_attacks.py FRETMOOR SCRAMBLE [CASE ... | --part=K/N]
Shares its servers, clients and runner with guardian_test.py.
"""
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guardian_test as g  # noqa: E402

from Xlib import X  # noqa: E402
from Xlib.ext import composite, shape  # noqa: E402,F401 (load the extensions' methods)

# The points a flood's sampler reads: a 4 x 3 grid over the 800 x 600 screen.
GRID = [(100 + 200 * i, 100 + 200 * j) for i in range(4) for j in range(3)]


def guard_windows(c):
    """The windows that cover the screen, from the root down: the overlay
    where the cover is inside it, then the cover."""
    cover = c.cover()
    if cover is None:
        return []
    overlay = c.overlay()[0]
    return ([overlay] if cover.query_tree().parent.id == overlay.id else []) + [cover]


def hostile(dpy_name):
    """A second client that takes no error of its requests for its end (a
    redirect another client holds already is refused)."""
    c = g.Client(dpy_name)
    c.d.set_error_handler(lambda *_: None)
    return c


def desktop_shows(d):
    """Whether a point of the grid shows the desktop's magenta."""
    for x, y in GRID:
        img = d.screen().root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
        if int.from_bytes(img.data[:4], "little") & 0xFFFFFF == g.MAGENTA:
            return True
    return False


def settle(x):
    """Seconds until no desktop pixel shows, up to half a second."""
    t0 = time.monotonic()
    g.wait_for(lambda: g.covered(x.name), 0.5, 0.01)
    return time.monotonic() - t0


def with_picom(x):
    p = subprocess.Popen(["picom", "--backend", "xrender", "--config", "/dev/null"],
                         env=dict(os.environ, DISPLAY=x.name),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    g.started.append(p)
    # Running once it owns the compositing manager's selection.
    c = g.Client(x.name)
    cm = c.d.intern_atom("_NET_WM_CM_S0")
    if not g.wait_for(lambda: p.poll() is None and c.d.get_selection_owner(cm) != X.NONE, 5):
        g.fail("picom did not start (status %s)" % p.poll())
    time.sleep(0.3)
    c.close()
    return p


def start(picom):
    x = g.Xserver()
    c = g.Client(x.name)
    c.window(0, 0, 800, 600)  # the desktop, all magenta
    if picom:
        with_picom(x)
    s = g.Saver(x.name, g.profile("p", 1))
    if not g.wait_for(lambda: s.child() and g.covered(x.name), 5):
        g.fail("the saver did not cover the screen")
    time.sleep(0.3)
    return x, c, s


def set_shape(kind, rects):
    return lambda c, w: w.shape_rectangles(shape.SO.Set, kind, X.Unsorted, 0, 0, rects)


def redirect(c, w):
    w.composite_redirect_window(composite.RedirectManual)


# Each applied in turn to each of the covering windows, and checked while
# the client that made it is still connected.
ATTACKS = [
    ("given an empty shape", set_shape(shape.SK.Bounding, [])),
    ("shaped to a corner", set_shape(shape.SK.Bounding, [(0, 0, 10, 10)])),
    ("given an empty clip shape", set_shape(shape.SK.Clip, [])),
    ("redirected", redirect),
    ("unmapped", lambda c, w: w.unmap()),
    ("moved", lambda c, w: w.configure(x=300, y=200)),
    ("lowered", lambda c, w: w.configure(stack_mode=X.Below)),
    ("reparented", lambda c, w: w.reparent(c.window(100, 100, 300, 200, override=True), 0, 0)),
    ("destroyed", lambda c, w: w.destroy()),
]


def kill_manager_and_redirect(c, w):
    """Any client can end another's connection: the compositing manager's,
    whose redirect kept every other client from redirecting the cover."""
    owner = c.d.get_selection_owner(c.d.intern_atom("_NET_WM_CM_S0"))
    owner.kill_client()
    c.d.sync()
    redirect(c, g.Client(c.name).cover() or w)


# Under a compositing manager, once the rest have been tried.
MANAGER_ATTACKS = [("redirected once the compositing manager is killed",
                    kill_manager_and_redirect)]


def attacks(picom):
    x, c, s = start(picom)
    levels = len(guard_windows(c))
    if levels < 1:
        g.fail("no window covers the screen")
    for level in range(levels):
        for what, act in ATTACKS + (MANAGER_ATTACKS if picom else []):
            wins = guard_windows(c)
            if level >= len(wins):
                g.fail("level %d: only %d covering windows left" % (level, len(wins)))
                break
            what = "window %d of %d %s" % (level + 1, len(wins), what)
            # A client of its own, which takes what it holds (a redirect)
            # along when it leaves; the desktop's stays.
            h = hostile(x.name)
            act(h, h.d.create_resource_object("window", wins[level].id))
            h.d.sync()
            took = settle(x)
            print("%s: covered %.0f ms after" % (what, took * 1000))
            g.locked_and_held(c, x.name, what)
            h.close()
    if not g.wait_for(lambda: c.saver_windows() >= 1, 5):
        g.fail("no saver in the cover after the attacks")
    g.unlock(c, s, "after the attacks")
    s.stop()
    c.close()
    x.stop()


# A flood: its requests, each sent over and over, a sync every 20 of them.
FLOODS = [
    ("of Below", [dict(stack_mode=X.Below)]),
    ("of Below, a move to a corner and a shrink to 1 x 1",
     [dict(stack_mode=X.Below), dict(x=790, y=590), dict(width=1, height=1)]),
]


def flood_on(c, win, requests, seconds):
    end = time.monotonic() + seconds
    n = 0
    while time.monotonic() < end:
        for i in range(20):
            win.configure(**requests[i % len(requests)])
        n += 20
        c.d.sync()
    return n


def flood(picom):
    x, c, s = start(picom)
    sampler = g.Client(x.name)
    for what, requests in FLOODS:
        for level in range(len(guard_windows(c))):
            win = guard_windows(c)[level]
            samples = []
            stop = threading.Event()

            def sample():
                while not stop.is_set():
                    samples.append(desktop_shows(sampler.d))

            t = threading.Thread(target=sample)
            t.start()
            n = flood_on(c, win, requests, 1.5)
            stop.set()
            t.join()
            took = settle(x)
            what_ = "a flood %s on window %d" % (what, level + 1)
            share = 100.0 * sum(samples) / max(1, len(samples))
            print("%s: %d requests, the desktop in %.0f %% of %d samples, covered %.0f ms "
                  "after" % (what_, n, share, len(samples), took * 1000))
            g.locked_and_held(c, x.name, "half a second after " + what_)
    g.unlock(c, s, "after the floods")
    sampler.close()
    s.stop()
    c.close()
    x.stop()


def case_attacks():
    """Each attack on each covering window, undone within half a second."""
    attacks(False)


def case_attacks_picom():
    """The same under picom, which paints the overlay."""
    attacks(True)


def case_flood():
    """A restack flood on each covering window: covered half a second after."""
    flood(False)


def case_flood_picom():
    flood(True)


def case_phrases_picom():
    """Under picom the saver's phrases show on the black cover."""
    x, c, s = start(True)

    def lit():
        _, _, rows = g.shot(x.name)
        return any(p not in (0, g.MAGENTA) for row in rows for p in row)

    if not g.wait_for(lit, 5, 0.1):
        g.fail("no phrase showed under picom")
    g.locked_and_held(c, x.name, "phrases under picom")
    s.stop()
    c.close()
    x.stop()


def case_desktop_copy_only_with_clear_off():
    """The guardian holds a copy of the desktop in the server only for a
    saver that shows it ("Clear" off); with "Clear" on there is none, in the
    guardian or in the saver (X-Resource's count of each client's pixmaps)."""
    x = g.Xserver()
    c = g.Client(x.name)
    c.window(0, 0, 800, 600)
    for clear, least, most in [(1, 0, 0), (0, 800 * 600 * 4, 800 * 600 * 4)]:
        s = g.Saver(x.name, g.profile("clear%d" % clear, 1, clear=clear))
        if not g.wait_for(lambda: s.child() and c.saver_windows() >= 1, 5):
            g.fail("Clear=%d: no saver in the cover" % clear)
        cover = c.cover()
        held = [c.d.res_query_client_pixmap_bytes(w.id).bytes
                for w in [cover] + (cover.query_tree().children if cover else [])]
        print("Clear=%d: pixmap bytes of the guardian, then of the saver: %s" % (clear, held))
        if not cover or not least <= held[0] <= most or any(held[1:]):
            g.fail("Clear=%d: pixmap bytes of the guardian, then of the saver: %s, want the "
                   "guardian's from %d to %d, the saver's 0" % (clear, held, least, most))
        s.stop()
        g.wait_for(lambda: c.saver_windows() == 0, 2)  # the cover gone with it
    c.close()
    x.stop()


g.CASES = {n[5:]: f for n, f in sorted(globals().items()) if n.startswith("case_")}

if __name__ == "__main__":
    g.need("picom", "picom")
    sys.exit(g.main())
