#!/usr/bin/python3
"""The locked saver's guardian on private X servers, against a hostile second
client: crashes of the saver, a saver stopped, floods, a growing screen, the
desktop behind the phrases, windows raised above it, its cover unmapped, a
keyboard or pointer held at start, xss-lock's sleep descriptor, a second
start, XWayland.

Usage: guardian_test.py FRETMOOR SCRAMBLE [CASE ... | --part=K/N]
--part=K/N runs every Nth case from the Kth, so that N runs share them.
Exits 1 when a tool is missing or a case fails.
"""
import os
import re
import shutil
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from need import broken, need  # noqa: E402

try:
    from Xlib import X, XK, display
    from Xlib.ext import xtest  # noqa: F401 (loads the extension's methods)
except ImportError:
    need("python3-xlib", "python3-xlib", found=False)

EXE, SCRAMBLE = sys.argv[1], sys.argv[2]
MAGENTA = 0xFF00FF
PASSWORD = "secret"
TMP = tempfile.mkdtemp(prefix="fm-guardian-")
failures = []
started = []  # every process a case starts, stopped whatever becomes of it
savers = []   # every saver started, whose standard error is read at the end


def fail(msg):
    print("FAIL: " + msg)
    failures.append(msg)


def wait_for(pred, timeout, step=0.05):
    end = time.monotonic() + timeout
    while True:
        v = pred()
        if v or time.monotonic() >= end:
            return v
        time.sleep(step)


class Xserver:
    """Xvfb, or Xephyr -resizeable shown on a given host display."""

    def __init__(self, size="800x600", ephyr_host=None):
        r, w = os.pipe()
        if ephyr_host:
            cmd = ["Xephyr", "-resizeable", "-screen", size]
            env = dict(os.environ, DISPLAY=ephyr_host)
        else:
            cmd = ["Xvfb", "-screen", "0", size + "x24"]
            env = None
        cmd += ["-displayfd", str(w), "-nolisten", "tcp", "-noreset"]
        self.proc = subprocess.Popen(cmd, pass_fds=(w,), env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        started.append(self.proc)
        os.close(w)
        num = b""
        with os.fdopen(r, "rb") as f:
            num = f.readline().strip()
        self.name = ":" + num.decode() if num else None

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def shot(dpy_name):
    """The root as xwd sees it: (width, height, list of 0xRRGGBB rows)."""
    # xwd walks the window tree and gives up when a window goes while it
    # looks (a saver that ends, a dialog that closes): it looks again.
    for _ in range(10):
        p = subprocess.run(["xwd", "-root", "-silent", "-display", dpy_name],
                           capture_output=True)
        if p.returncode == 0:
            break
        time.sleep(0.05)
    else:
        raise RuntimeError("xwd ended with %d: %s" % (p.returncode, p.stderr.decode()[:300]))
    data = p.stdout
    h = struct.unpack(">25I", data[:100])
    header, width, height = h[0], h[4], h[5]
    byte_order, bpp, bpl, ncolors = h[7], h[11], h[12], h[19]
    pix = data[header + ncolors * 12:]
    assert bpp == 32
    fmt = "<" if byte_order == 0 else ">"
    rows = []
    for y in range(height):
        row = struct.unpack_from(fmt + "%dI" % width, pix, y * bpl)
        rows.append([p & 0xFFFFFF for p in row])
    return width, height, rows


def count(dpy_name, colour):
    _, _, rows = shot(dpy_name)
    return sum(row.count(colour) for row in rows)


def covered(dpy_name):
    return count(dpy_name, MAGENTA) == 0


class Client:
    """The hostile second client."""

    def __init__(self, dpy_name):
        self.name = dpy_name
        self.d = display.Display(dpy_name)
        self.root = self.d.screen().root

    def window(self, x, y, w, h, colour=MAGENTA, override=False):
        win = self.root.create_window(x, y, w, h, 0, self.d.screen().root_depth,
                                      background_pixel=colour, override_redirect=override)
        win.map()
        self.d.sync()
        return win

    def keyboard_free(self):
        ok = self.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync,
                                     X.CurrentTime) == X.GrabSuccess
        if ok:
            self.d.ungrab_keyboard(X.CurrentTime)
        self.d.sync()
        return ok

    def pointer_free(self):
        ok = self.root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync,
                                    X.GrabModeAsync, X.NONE, X.NONE,
                                    X.CurrentTime) == X.GrabSuccess
        if ok:
            self.d.ungrab_pointer(X.CurrentTime)
        self.d.sync()
        return ok

    def overlay(self):
        """The Composite overlay and the windows in it, which the root's
        list of children leaves out. Asked on a connection of its own, whose
        end lets the overlay go again: it is gone then unless another client
        holds it too."""
        d = display.Display(self.name)
        try:
            ov = d.screen().root.composite_get_overlay_window().overlay_window
            kids = [w.id for w in ov.query_tree().children]
        finally:
            d.close()
        return (self.d.create_resource_object("window", ov.id),
                [self.d.create_resource_object("window", k) for k in kids])

    def cover(self):
        """The topmost window at the root's size, in the overlay or on the
        root: the guardian's."""
        g = self.root.get_geometry()
        for w in list(reversed(self.overlay()[1])) + \
                list(reversed(self.root.query_tree().children)):
            wg = w.get_geometry()
            if (wg.x, wg.y, wg.width, wg.height) == (0, 0, g.width, g.height) and \
                    w.get_attributes().map_state == X.IsViewable:
                return w
        return None

    def shown(self, name):
        """Whether a top-level window of that name is mapped."""
        for w in self.root.query_tree().children:
            try:
                if w.get_wm_name() == name and \
                        w.get_attributes().map_state == X.IsViewable:
                    return True
            except Exception:  # gone meanwhile
                pass
        return False

    def saver_windows(self):
        """How many windows the saver shows in the cover: its own, then the
        prompt, then the wrong-password box."""
        cover = self.cover()
        return len(cover.query_tree().children) if cover else 0

    def key(self, name):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        self.d.xtest_fake_input(X.KeyPress, code)
        self.d.xtest_fake_input(X.KeyRelease, code)
        self.d.sync()

    def type(self, text):
        for c in text:
            self.key(c)
            time.sleep(0.02)

    def close(self):
        self.d.close()


def profile(name, protected, clear=1):
    d = os.path.join(TMP, name)
    os.makedirs(d, exist_ok=True)
    text = b"[Screen Saver.Fretmoor]\r\nClear=%d\r\nPWProtected=%d\r\n" % (clear, protected)
    if protected:
        stored = subprocess.run([SCRAMBLE, PASSWORD], capture_output=True).stdout
        text += b"[ScreenSaver]\r\nPassword=%s\r\n" % stored
    with open(os.path.join(d, "control.ini"), "wb") as f:
        f.write(text)
    return d


class Saver:
    def __init__(self, dpy_name, prof, args=("/s",), env=None, pass_fds=()):
        e = dict(os.environ, DISPLAY=dpy_name, XDG_RUNTIME_DIR=TMP)
        e.pop("XSCREENSAVER_WINDOW", None)
        e.update(env or {})
        self.err = open(os.path.join(TMP, "stderr-%d" % time.monotonic_ns()), "w+")
        self.proc = subprocess.Popen([EXE, "--profile-dir", prof] + list(args), env=e,
                                     stdout=subprocess.DEVNULL, stderr=self.err,
                                     pass_fds=pass_fds)
        started.append(self.proc)
        savers.append(self)
        self.segv_sent = False

    def child(self):
        try:
            with open("/proc/%d/task/%d/children" % (self.proc.pid, self.proc.pid)) as f:
                kids = f.read().split()
            return int(kids[0]) if kids else None
        except OSError:
            return None

    def alive(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stderr(self):
        self.err.seek(0)
        return self.err.read()

    def stop(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()


def gone(pid):
    """Whether a process has ended (reaped, or a zombie)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def locked_and_held(c, dpy_name, what):
    if not covered(dpy_name):
        fail(what + ": the desktop shows")
    if c.keyboard_free():
        fail(what + ": another client could take the keyboard")
    if c.pointer_free():
        fail(what + ": another client could take the pointer")


def unlock(c, s, what):
    c.key("Shift_L")
    time.sleep(0.5)
    c.type(PASSWORD)
    c.key("Return")
    rc = s.wait(5)
    if rc != 0:
        fail("%s: the password did not end the lock (status %s)" % (what, rc))


def start(x, protected, clear=1, name="p"):
    c = Client(x.name)
    c.window(0, 0, 800, 600)  # the desktop, all magenta
    s = Saver(x.name, profile(name, protected, clear))
    if not wait_for(lambda: s.child() and covered(x.name), 5):
        fail("the saver did not cover the screen")
    time.sleep(0.3)
    return c, s


# --- The cases ---------------------------------------------------------------

def case_crash():
    """SIGSEGV and SIGKILL to the saver, idle and with the prompt open."""
    x = Xserver()
    c, s = start(x, protected=1)
    for sig, prompt in [(signal.SIGSEGV, False), (signal.SIGKILL, False),
                        (signal.SIGKILL, True), (signal.SIGSEGV, True)]:
        what = "%s %s" % (signal.Signals(sig).name, "with the prompt open" if prompt else "idle")
        if prompt:
            c.key("Shift_L")
            if not wait_for(lambda: c.saver_windows() >= 2, 3):
                fail(what + ": no prompt")
        old = s.child()
        s.segv_sent = s.segv_sent or sig == signal.SIGSEGV
        os.kill(old, sig)
        locked_and_held(c, x.name, what + ", just after")
        if not wait_for(lambda: s.child() not in (None, old), 3):
            fail(what + ": no new saver started")
        if not s.alive():
            fail(what + ": the lock ended (status %s)" % s.proc.returncode)
            break
        time.sleep(0.4)
        locked_and_held(c, x.name, what + ", after the restart")
    unlock(c, s, "after four crashes")
    s.stop()
    c.close()
    x.stop()


def case_repeated_crashes():
    """A saver that keeps dying: started again, later ones after a pause."""
    x = Xserver()
    c, s = start(x, protected=1)
    gaps = []
    for _ in range(6):
        old = s.child()
        t0 = time.monotonic()
        os.kill(old, signal.SIGKILL)
        if not wait_for(lambda: s.child() not in (None, old), 8, 0.01):
            fail("no new saver after a crash")
            break
        gaps.append(time.monotonic() - t0)
    if s.alive() and len(gaps) == 6:
        # The pauses grow to 2 s; a loaded machine adds its own delay to each.
        if gaps[0] > 1 or gaps[-1] < gaps[0] + 1:
            fail("restart pauses %s: want the first at once, later ones slower" %
                 ["%.2f" % g for g in gaps])
        time.sleep(0.5)
        locked_and_held(c, x.name, "after six crashes")
        unlock(c, s, "after six crashes")
    s.stop()
    c.close()
    x.stop()


def case_stopped_saver():
    """A saver that stops reading its input (SIGSTOP) is ended and started
    again once its input piles up; the password then opens the lock."""
    x = Xserver()
    c, s = start(x, protected=1)
    old = s.child()
    os.kill(old, signal.SIGSTOP)
    for i in range(40000):
        c.d.xtest_fake_input(X.MotionNotify, x=100 + i % 400, y=100 + i % 300)
        if i % 2000 == 0:
            c.d.sync()
    c.d.sync()
    if not wait_for(lambda: s.child() not in (None, old), 5):
        fail("a stopped saver was never replaced")
        os.kill(old, signal.SIGCONT)
    time.sleep(0.5)
    locked_and_held(c, x.name, "after the stopped saver")
    unlock(c, s, "after the stopped saver")
    s.stop()
    c.close()
    x.stop()


def case_normal_end_and_signals():
    """A wake without protection ends with 0; TERM, INT and HUP to the
    guardian end the lock too, and uncover the screen."""
    x = Xserver()
    c, s = start(x, protected=0)
    for dx in (0, 10, 30):
        c.d.xtest_fake_input(X.MotionNotify, x=400 + dx, y=300)
        c.d.sync()
        time.sleep(0.2)
    rc = s.wait(5)
    if rc != 0:
        fail("a wake without protection ended with %s, want 0" % rc)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        s = Saver(x.name, profile("p", 1))
        if not wait_for(lambda: s.child() and covered(x.name), 5):
            fail("no lock to end")
        kid = s.child()
        s.proc.send_signal(sig)
        if s.wait(3) is None:
            fail("%s did not end the guardian" % signal.Signals(sig).name)
        if not wait_for(lambda: gone(kid), 2):
            fail("the saver outlived its guardian")
        if not wait_for(lambda: count(x.name, MAGENTA) > 0, 2):
            fail("the screen stayed covered after %s" % signal.Signals(sig).name)
        s.stop()
    c.close()
    x.stop()


def case_flood():
    """10,000 events in a burst; then the password still opens the lock."""
    x = Xserver()
    c, s = start(x, protected=1)
    shift = c.d.keysym_to_keycode(XK.string_to_keysym("Shift_L"))
    for i in range(2500):
        c.d.xtest_fake_input(X.MotionNotify, x=100 + i % 500, y=100 + i % 300)
        c.d.xtest_fake_input(X.KeyPress, shift)
        c.d.xtest_fake_input(X.KeyRelease, shift)
        c.d.xtest_fake_input(X.MotionNotify, x=300, y=200)
    c.d.sync()
    time.sleep(1)
    if not s.alive():
        fail("the flood ended the lock")
    locked_and_held(c, x.name, "after the flood")
    c.type(PASSWORD)
    c.key("Return")
    if s.wait(5) != 0:
        fail("after the flood the password did not end the lock")
    s.stop()
    c.close()
    x.stop()


def case_screen_grows():
    """Xephyr's screen grown while locked: the new area is covered too."""
    host = Xserver("1280x1024")
    x = Xserver("640x480", ephyr_host=host.name)
    if not x.name:
        fail("Xephyr did not start")
        host.stop()
        return
    c = Client(x.name)
    c.window(0, 0, 1000, 760)  # the desktop, larger than the screen for now
    s = Saver(x.name, profile("p", 1))
    if not wait_for(lambda: s.child() and covered(x.name), 5):
        fail("the saver did not cover the screen")
    host_env = dict(os.environ, DISPLAY=host.name)
    ids = wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "Xephyr"],
                                          capture_output=True, text=True,
                                          env=host_env).stdout.split(), 3)
    if not ids:
        fail("no Xephyr window on its host")
        return
    subprocess.run(["xdotool", "windowsize", ids[0], "1000", "760"], env=host_env)
    if not wait_for(lambda: c.root.get_geometry().width == 1000, 3):
        fail("Xephyr's screen did not grow")
    # The guardian hears of the new size a round trip or two later.
    wait_for(lambda: covered(x.name), 2)
    w, h, _ = shot(x.name)
    if (w, h) != (1000, 760):
        fail("screenshot is %dx%d" % (w, h))
    locked_and_held(c, x.name, "after the screen grew")
    s.stop()
    c.close()
    x.stop()
    host.stop()


def changed_rows(rows, desk):
    """The rows, top and bottom, where a picture differs from the desktop,
    and how many of its pixels do: (0, -1, 0) when none."""
    top, bottom, n = 0, -1, 0
    for y, (row, want) in enumerate(zip(rows, desk)):
        if row != want:
            if bottom < 0:
                top = y
            bottom = y
            n += sum(1 for a, b in zip(row, want) if a != b)
    return top, bottom, n


def case_desktop_behind_phrases():
    """With "Clear" off the lock shows the desktop as it was, to the pixel,
    behind one phrase at a time: from the start, once a wrong password and
    its box are gone, and from a saver started again after a crash."""
    x = Xserver("1280x720")
    c = Client(x.name)
    # A desktop no black screen, shifted copy or swapped channel can pass
    # for: 8 x 6 tiles of different colours.
    for i in range(8):
        for j in range(6):
            c.window(160 * i, 120 * j, 160, 120, 0x1c0000 * (i + 1) + 0x2400 * (j + 1) + 0x30)
    if not wait_for(lambda: shot(x.name)[2][700][1270] == 0xE0D830, 2):
        fail("the desktop's tiles did not show")
    _, _, desk = shot(x.name)
    s = Saver(x.name, profile("desk", 1, clear=0))

    def changed():
        return changed_rows(shot(x.name)[2], desk)

    def phrase_only():
        # A phrase, at most two lines of it; everything else must be the
        # desktop's own pixels.
        top, bottom, n = changed()
        return n > 0 and bottom - top < 100

    def prompt_shown():
        top, bottom, _ = changed()
        return bottom - top >= 100  # taller than a phrase

    def shows_desktop(what):
        if not wait_for(phrase_only, 3, 0.1):
            top, bottom, n = changed()
            fail("%s: %d pixels from row %d to %d are not the desktop's" % (what, n, top, bottom))
            return
        # Each phrase puts the whole copy back; over three of them, the
        # copy must stay the one taken at the start.
        for _ in range(3):
            time.sleep(0.45)
            top, bottom, n = changed()
            if bottom - top >= 100:
                fail("%s: later, %d pixels from row %d to %d are not the desktop's" %
                     (what, n, top, bottom))
                return

    if not wait_for(lambda: s.child() and c.cover(), 5):
        fail("the saver did not cover the screen")
    shows_desktop("locked")
    c.key("Shift_L")
    if not wait_for(prompt_shown, 3, 0.1):
        fail("no prompt after a key")
    c.type("wrong")
    c.key("Return")
    if not wait_for(lambda: c.saver_windows() == 3, 3):
        fail("no wrong-password box")
    c.key("Return")
    shows_desktop("after a wrong password and its box")
    old = s.child()
    os.kill(old, signal.SIGKILL)
    if not wait_for(lambda: s.child() not in (None, old), 3):
        fail("no new saver after a crash")
    shows_desktop("after a crash")
    locked_and_held(c, x.name, "after a crash with the desktop showing")
    unlock(c, s, "with the desktop showing")
    s.stop()
    c.close()
    x.stop()


def case_hostile_windows():
    """A window raised above the lock, the cover unmapped, moved, lowered,
    reparented, destroyed: each undone at once; keys sent to the saver's own
    windows are not taken."""
    x = Xserver()
    c, s = start(x, protected=1)
    top = c.window(100, 100, 300, 200, override=True)
    top.raise_window()
    c.d.sync()
    wait_for(lambda: covered(x.name), 2)
    locked_and_held(c, x.name, "an override-redirect window raised above")
    cover = c.cover()
    if not cover:
        fail("no window covers the root")
    else:
        for what, act in [("unmapped", lambda: cover.unmap()),
                          ("moved", lambda: cover.configure(x=200, y=150)),
                          ("shrunk", lambda: cover.configure(width=100, height=100)),
                          ("lowered", lambda: cover.configure(stack_mode=X.Below)),
                          ("reparented", lambda: cover.reparent(top, 0, 0)),
                          ("destroyed", lambda: cover.destroy())]:
            act()
            c.d.sync()
            # A new cover is a round trip or two away; more under the sanitizers.
            wait_for(lambda: covered(x.name), 2)
            locked_and_held(c, x.name, "the cover " + what)
        # The saver drew into the cover that went: a new one shows in the
        # new cover.
        if not wait_for(lambda: c.saver_windows() >= 1, 5):
            fail("no saver in the new cover")
    # Keys sent straight to the saver's windows, which their maker gets
    # whatever it selected, are not the user's.
    c.key("Shift_L")
    if not wait_for(lambda: c.saver_windows() >= 2, 3):
        fail("no prompt before the keys sent to the saver's windows")
    cover = c.cover()
    targets = [cover] if cover else []
    stack = list(targets)
    while stack:
        w = stack.pop()
        kids = w.query_tree().children
        targets += kids
        stack += kids
    env = dict(os.environ, DISPLAY=x.name)
    for w in targets:
        # xdotool sends the keys with XSendEvent when given a window.
        for keys in (["type", PASSWORD], ["key", "Return"]):
            subprocess.run(["xdotool", keys[0], "--window", str(w.id), keys[1]], env=env,
                           stderr=subprocess.DEVNULL)
    c.d.sync()
    time.sleep(0.5)
    if not s.alive():
        fail("keys sent to the saver's windows ended the lock")
    if len(targets) < 2:
        fail("no window of the saver inside the cover")
    unlock(c, s, "after the hostile windows")
    s.stop()
    c.close()
    x.stop()


def case_pointer_held_at_start():
    """A pointer grab held when the saver starts is taken once let go."""
    x = Xserver()
    c = Client(x.name)
    c.window(0, 0, 800, 600)
    c.root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync,
                        X.NONE, X.NONE, X.CurrentTime)
    c.d.sync()
    s = Saver(x.name, profile("p", 1))
    wait_for(lambda: s.child() and covered(x.name), 5)
    time.sleep(1.5)
    c.d.ungrab_pointer(X.CurrentTime)
    c.d.sync()
    if not wait_for(lambda: not c.pointer_free(), 2):
        fail("the pointer was not taken after the other client let go")
    if not s.alive():
        fail("the saver ended (status %s)" % s.proc.returncode)
    s.stop()
    c.close()
    x.stop()


def case_keyboard_held_at_start():
    """A keyboard another client keeps: a password-protected saver refuses
    with 4 and a message, one without a password runs."""
    x = Xserver()
    c = Client(x.name)
    c.window(0, 0, 800, 600)
    c.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
    c.d.sync()
    s = Saver(x.name, profile("p", 1))
    rc = s.wait(5)
    if rc != 4 or "cannot take the keyboard" not in s.stderr():
        fail("a locked saver without the keyboard: status %s, %r" % (rc, s.stderr()))
    if not wait_for(lambda: count(x.name, MAGENTA) > 0, 2):
        fail("the refused saver left the screen covered")
    s = Saver(x.name, profile("q", 0))
    time.sleep(2)
    if not s.alive():
        fail("a saver without a password and without the keyboard ended (%s)" %
             s.proc.returncode)
    s.stop()
    c.close()
    x.stop()


def case_sleep_lock_fd():
    """XSS_SLEEP_LOCK_FD closes only once the screen is covered and both grabs
    held: a keyboard grab held at start delays it."""
    x = Xserver()
    c = Client(x.name)
    c.window(0, 0, 800, 600)
    c.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
    c.d.sync()
    r, w = os.pipe()
    s = Saver(x.name, profile("p", 0), env={"XSS_SLEEP_LOCK_FD": str(w)}, pass_fds=(w,))
    os.close(w)
    time.sleep(0.5)
    released = time.monotonic()
    c.d.ungrab_keyboard(X.CurrentTime)
    c.d.sync()
    # Readable (at its end) once every copy of the write end is closed.
    if not select.select([r], [], [], 5)[0]:
        fail("the descriptor was never closed")
    closed = time.monotonic()
    os.close(r)
    if closed < released:
        fail("the descriptor closed while another client held the keyboard")
    if not covered(x.name):
        fail("the descriptor closed before the screen was covered")
    if c.keyboard_free():
        fail("the descriptor closed before the keyboard was held")
    if not s.alive():
        fail("the saver ended")
    s.stop()
    c.close()
    x.stop()


def case_no_inherited_descriptors():
    """A descriptor the lock's starter left open reaches no saver: neither
    the first nor one started again after a crash."""
    x = Xserver()
    c = Client(x.name)
    c.window(0, 0, 800, 600)
    marker = os.path.join(TMP, "left-open-%d" % time.monotonic_ns())
    # Above the numbers the guardian hands its savers, which replace what
    # was there.
    low = os.open(marker, os.O_CREAT | os.O_RDWR, 0o600)
    fd = os.dup2(low, 40)
    os.close(low)
    s = Saver(x.name, profile("p", 1), pass_fds=(fd,))
    os.close(fd)
    if not wait_for(lambda: s.child() and covered(x.name), 5):
        fail("the saver did not cover the screen")

    st = os.stat(marker)

    def holds_marker(pid):
        try:
            names = os.listdir("/proc/%d/fd" % pid)
        except OSError:
            return False
        for n in names:
            try:
                f = os.stat("/proc/%d/fd/%s" % (pid, n))
            except OSError:
                continue
            if (f.st_dev, f.st_ino) == (st.st_dev, st.st_ino):
                return True
        return False

    for what in ("the first saver", "a saver started again"):
        time.sleep(0.4)
        pid = s.child()
        if pid is None or not s.alive():
            fail(what + ": no saver runs")
        if holds_marker(pid):
            fail(what + " holds the descriptor its guardian's starter left open")
        os.kill(pid, signal.SIGKILL)
        if not wait_for(lambda: s.child() not in (None, pid), 3):
            fail(what + ": no new saver started")
    locked_and_held(c, x.name, "after the restarts")
    s.stop()
    c.close()
    x.stop()


def case_second_start():
    """A second /s: 0 while a saver runs, 4 and a message while the
    configuration dialog runs."""
    x = Xserver()
    c = Client(x.name)
    s = Saver(x.name, profile("p", 1))
    wait_for(lambda: s.child(), 5)
    time.sleep(0.3)
    t = Saver(x.name, profile("p", 1))
    if t.wait(3) != 0:
        fail("a second /s beside a running saver ended with %s, want 0" % t.proc.returncode)
    s.stop()
    cfg = Saver(x.name, profile("p", 1), args=("/c",))
    # The dialog holds the instance lock from before it shows.
    if not wait_for(lambda: c.shown("Fretmoor"), 5):
        fail("no configuration dialog")
    t = Saver(x.name, profile("p", 1))
    rc = t.wait(3)
    if rc != 4 or "not locking" not in t.stderr():
        fail("/s beside the configuration dialog: status %s, %r" % (rc, t.stderr()))
    cfg.stop()
    c.close()
    x.stop()


def case_xwayland():
    """Under XWayland (headless sway) a password-protected saver refuses."""
    need("sway", "sway")
    need("Xwayland", "xwayland")
    need("setpriv", "util-linux")
    base = tempfile.mkdtemp(prefix="fm-xwl-")
    run = os.path.join(base, "run")
    os.makedirs(run)
    with open(os.path.join(base, "config"), "w") as f:
        f.write("xwayland disable\n")
    prof = os.path.join(base, "prof")
    shutil.copytree(profile("xwl", 1), prof)
    # A checkout under a private folder is out of nobody's reach: run a copy.
    exe = os.path.join(base, "fretmoor")
    shutil.copy2(EXE, exe)
    os.chmod(base, 0o755)
    for root, dirs, files in os.walk(base):
        for n in [root] + [os.path.join(root, f) for f in files]:
            os.chown(n, 65534, 65534)
    os.chmod(run, 0o700)
    nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "-i",
              "PATH=/usr/bin:/bin", "HOME=" + base, "XDG_RUNTIME_DIR=" + run]
    sway = subprocess.Popen(nobody + ["WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                      "WLR_RENDERER=pixman", "sway", "-c",
                                      os.path.join(base, "config")],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    xwl = None
    try:
        sock = wait_for(lambda: [n for n in os.listdir(run)
                                 if n.startswith("wayland-") and not n.endswith(".lock")], 5)
        if not sock:
            broken("sway did not start")
        r, w = os.pipe()
        xwl = subprocess.Popen(nobody + ["WAYLAND_DISPLAY=" + sock[0], "Xwayland",
                                         "-displayfd", str(w), "-nolisten", "tcp"],
                               pass_fds=(w,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r, "rb") as f:
            num = f.readline().strip().decode()
        if not num:
            broken("Xwayland did not start")
        cmd = nobody + ["DISPLAY=:" + num, exe, "--profile-dir", prof, "/s"]
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=10)
        if p.returncode != 4 or "XWayland" not in p.stderr:
            fail("a locked saver on XWayland: status %s, %r" % (p.returncode, p.stderr))
        with open(os.path.join(prof, "control.ini"), "w") as f:
            f.write("[Screen Saver.Fretmoor]\r\nPWProtected=0\r\n")
        q = subprocess.Popen(cmd, stderr=subprocess.DEVNULL)
        time.sleep(1.5)
        if q.poll() is not None:
            fail("a saver without a password on XWayland ended with %s" % q.returncode)
        q.kill()
        q.wait()
    finally:
        if xwl:
            xwl.kill()
            xwl.wait()
        sway.kill()
        sway.wait()
        shutil.rmtree(base, ignore_errors=True)


CASES = {n[5:]: f for n, f in sorted(globals().items()) if n.startswith("case_")}


def main():
    need("Xvfb", "xvfb")
    need("xwd", "x11-apps")
    need("Xephyr", "xserver-xephyr")
    if not os.access(EXE, os.X_OK):
        broken("no program at " + EXE)
    names = sys.argv[3:] or list(CASES)
    if names[0].startswith("--part="):
        k, n = (int(v) for v in names[0][7:].split("/"))
        names = list(CASES)[k - 1::n]
    try:
        for n in names:
            t0 = time.monotonic()
            before = len(failures)
            try:
                CASES[n]()
            except Exception as e:  # a case that cannot go on has failed
                fail("%s: %s: %s" % (n, type(e).__name__, e))
            for p in reversed(started):
                if p.poll() is None:
                    p.kill()
                    p.wait()
            # A crash the guardian survived must still not be ours (a
            # sanitizer build reports there).
            for sv in savers:
                err = sv.stderr()
                if sv.segv_sent:
                    # The SIGSEGV the case sent, which a sanitizer reports too.
                    err = re.sub(r"AddressSanitizer:DEADLYSIGNAL.*?==ABORTING\n", "", err,
                                 flags=re.S)
                if "Sanitizer" in err or "runtime error:" in err:
                    fail("%s: the saver reported: %s" % (n, err[:2000]))
            savers.clear()
            print("%s: %s (%.1f s)" % (n, "ok" if len(failures) == before else "FAILED",
                                       time.monotonic() - t0))
    finally:
        for p in reversed(started):
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(TMP, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
