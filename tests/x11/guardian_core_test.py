#!/usr/bin/python3
"""The guardian's own part of the lock on Xvfb: a profile another user could
have planted, a profile that lost what it held, guessing, and keys typed
while the saver starts again.

Usage: guardian_core_test.py FRETMOOR SCRAMBLE [CASE ...]
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guardian_test as g  # noqa: E402 (the servers, clients and savers)

NOBODY = 65534


def planted(base, attack):
    """A profile with another user's password in it, made open by attack;
    returns the folder to lock with."""
    home = os.path.join(base, "home")
    os.makedirs(os.path.join(home, ".config"), mode=0o700)
    d = os.path.join(home, ".config", "fretmoor")
    os.makedirs(d, mode=0o700)
    stored = subprocess.run([g.SCRAMBLE, "intruder"], capture_output=True).stdout
    f = os.path.join(d, "control.ini")
    with open(f, "wb") as out:
        out.write(b"[Screen Saver.Fretmoor]\r\nPWProtected=1\r\n"
                  b"[ScreenSaver]\r\nPassword=%s\r\n" % stored)
    os.chmod(f, 0o600)
    attack(home, d, f)
    return d


def case_planted_profile():
    """Each way another user can plant a profile: refused with 4 before the
    lock starts, so the planted password unlocks nothing."""
    attacks = [
        ("a folder writable by all", lambda h, d, f: os.chmod(d, 0o777)),
        ("a file writable by all", lambda h, d, f: os.chmod(f, 0o666)),
        ("a file of another user", lambda h, d, f: os.chown(f, NOBODY, NOBODY)),
        ("a folder of another user", lambda h, d, f: os.chown(d, NOBODY, NOBODY)),
        ("a parent of another user", lambda h, d, f: os.chown(os.path.dirname(d), NOBODY, NOBODY)),
        ("a ~/.config writable by its group", lambda h, d, f: os.chmod(os.path.dirname(d), 0o770)),
    ]
    x = g.Xserver()
    c = g.Client(x.name)
    c.window(0, 0, 800, 600)
    for what, attack in attacks:
        base = tempfile.mkdtemp(prefix="fm-planted-", dir=g.TMP)
        s = g.Saver(x.name, planted(base, attack))
        rc = s.wait(5)
        if rc != 4 or "another user" not in s.stderr():
            g.fail("%s: status %s, %r" % (what, rc, s.stderr()[-300:]))
            c.type("intruder")
            c.key("Return")
        s.stop()
        if not g.wait_for(lambda: g.count(x.name, g.MAGENTA) > 0, 2):
            g.fail(what + ": the screen stayed covered")
    c.close()
    x.stop()


def case_planted_profile_as_nobody():
    """The same for a saver run by another user than root: its own folder,
    a file in it that a third user owns."""
    base = tempfile.mkdtemp(prefix="fm-nobody-")
    try:
        os.chmod(base, 0o755)
        exe = os.path.join(base, "fretmoor")
        shutil.copy2(g.EXE, exe)
        home = os.path.join(base, "home")
        d = planted(base, lambda h, d, f: (os.chown(f, 1, 1), os.chmod(f, 0o644)))
        for p in (home, os.path.join(home, ".config"), d):
            os.chown(p, NOBODY, NOBODY)
        x = g.Xserver()
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "DISPLAY": x.name, "XDG_RUNTIME_DIR": base}
        p = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                            "--clear-groups", exe, "--profile-dir", d, "/s"],
                           env=env, capture_output=True, text=True, timeout=10)
        if p.returncode != 4 or "another user" not in p.stderr:
            g.fail("as nobody: status %s, %r" % (p.returncode, p.stderr[-300:]))
        x.stop()
    finally:
        shutil.rmtree(base, ignore_errors=True)


def case_profile_lost_what_it_held():
    """While locked, control.ini emptied, without the saver's section,
    without the password: the lock holds and the password still opens it."""
    x = g.Xserver()
    c, s = g.start(x, protected=1)
    path = os.path.join(g.TMP, "p", "control.ini")
    for what, text in [("emptied", b""),
                       ("without the saver's section", b"[ScreenSaver]\r\nOther=1\r\n"),
                       ("without the password", b"[Screen Saver.Fretmoor]\r\nPWProtected=1\r\n")]:
        with open(path, "wb") as f:
            f.write(text)
        c.key("Shift_L")
        if not g.wait_for(lambda: c.saver_windows() >= 2 or not s.alive(), 3):
            g.fail(what + ": no prompt")
        c.key("Return")  # an empty password
        if not g.wait_for(lambda: c.saver_windows() == 3 or not s.alive(), 5):
            g.fail(what + ": no wrong-password box for an empty password")
        if not s.alive():
            g.fail(what + ": the lock ended (status %s)" % s.proc.returncode)
            break
        c.key("Return")  # dismisses the box
        g.wait_for(lambda: c.saver_windows() <= 1, 3)
        g.locked_and_held(c, x.name, what)
    if s.alive():
        time.sleep(2)  # the third wrong try's wait
        g.unlock(c, s, "after the profile lost what it held")
    s.stop()
    c.close()
    x.stop()


def wrong_try(c):
    """A wrong password typed at a new prompt; the time its box showed."""
    c.key("Shift_L")
    if not g.wait_for(lambda: c.saver_windows() >= 2, 3):
        g.fail("no prompt")
    c.type("wrong")
    c.key("Return")
    if not g.wait_for(lambda: c.saver_windows() == 3, 20, 0.02):
        g.fail("no wrong-password box")
    at = time.monotonic()
    c.key("Return")
    g.wait_for(lambda: c.saver_windows() <= 1, 3)
    return at


def case_guessing_slows_down():
    """Wrong tries wait 1, 1, 2, 4, 8, 16 s, counted across a saver's restart;
    twelve take far more than 30 s. A Return during the wait is judged when
    it ends, with what the prompt holds by then."""
    x = g.Xserver()
    c, s = g.start(x, protected=1)
    t0 = time.monotonic()
    verdicts = []
    for i in range(6):
        if i == 4:
            old = s.child()
            os.kill(old, signal.SIGKILL)
            if not g.wait_for(lambda: s.child() not in (None, old), 3):
                g.fail("no new saver after a crash")
            time.sleep(0.5)
        verdicts.append(wrong_try(c))
    gaps = [b - a for a, b in zip(verdicts, verdicts[1:])]
    for gap, want in zip(gaps, [1, 1, 2, 4, 8]):
        if gap < want - 0.2:
            g.fail("wrong tries %s s apart: want at least 1, 1, 2, 4 (after a restart), 8" %
                   ["%.1f" % v for v in gaps])
            break
    # The seventh: judged 16 s after the sixth, with the right password typed
    # over the wrong one meanwhile.
    c.key("Shift_L")
    g.wait_for(lambda: c.saver_windows() >= 2, 3)
    c.type("wrong")
    c.key("Return")
    judge_at = verdicts[-1] + 16
    while time.monotonic() < max(judge_at - 2, t0 + 30):
        if c.saver_windows() == 3 or not s.alive():
            g.fail("the seventh try was judged %.1f s after the sixth" %
                   (time.monotonic() - verdicts[-1]))
            break
        time.sleep(0.1)
    else:
        if len(verdicts) >= 12:
            g.fail("twelve wrong tries in %.1f s" % (verdicts[-1] - t0))
        for _ in "wrong":
            c.key("BackSpace")
        c.type(g.PASSWORD)
        rc = s.wait(max(judge_at - time.monotonic(), 0) + 5)
        if rc != 0:
            g.fail("the waiting Return did not unlock with the password (status %s)" % rc)
    s.stop()
    c.close()
    x.stop()


def case_keys_held_while_restarting():
    """A password typed while a saver that keeps crashing waits to start
    again reaches the next one."""
    x = g.Xserver()
    c, s = g.start(x, protected=1)
    # The fifth crash in a row is followed by a second's pause, the sixth
    # by two.
    for _ in range(5):
        old = s.child()
        os.kill(old, signal.SIGKILL)
        if not g.wait_for(lambda: s.child() not in (None, old), 3, 0.01):
            g.fail("no new saver after a crash")
    old = s.child()
    os.kill(old, signal.SIGKILL)
    if not g.wait_for(lambda: s.child() is None, 1, 0.005):
        g.fail("no pause before a restart after six crashes")
    c.key("Shift_L")
    c.type(g.PASSWORD)
    c.key("Return")
    if s.child() is not None:
        g.fail("the password was not typed within the pause")
    rc = s.wait(8)
    if rc != 0:
        g.fail("the password typed during the pause did not unlock (status %s)" % rc)
    s.stop()
    c.close()
    x.stop()


CASES = {n[5:]: f for n, f in sorted(globals().items()) if n.startswith("case_")}


def main():
    g.need("Xvfb", "xvfb")
    g.need("xwd", "x11-apps")
    g.need("setpriv", "util-linux")
    names = sys.argv[3:] or list(CASES)
    try:
        for n in names:
            t0 = time.monotonic()
            before = len(g.failures)
            try:
                CASES[n]()
            except Exception as e:  # a case that cannot go on has failed
                g.fail("%s: %s: %s" % (n, type(e).__name__, e))
            for p in reversed(g.started):
                if p.poll() is None:
                    p.kill()
                    p.wait()
            for sv in g.savers:
                err = sv.stderr()
                if "Sanitizer" in err or "runtime error:" in err:
                    g.fail("%s: the saver reported: %s" % (n, err[:2000]))
            g.savers.clear()
            print("%s: %s (%.1f s)" % (n, "ok" if len(g.failures) == before else "FAILED",
                                       time.monotonic() - t0))
    finally:
        for p in reversed(g.started):
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(g.TMP, ignore_errors=True)
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
