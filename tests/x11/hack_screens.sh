#!/bin/sh
# XScreenSaver runs one hack per screen, each with the window of its own
# screen: on a display with two screens both must keep running and drawing,
# while a second saver on the same display still ends at once.
# Usage: hack_screens.sh FRETMOOR TEST_WINDOW. Exits 77 when a tool is missing.
exe=$1
helper=$2

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] || broken "no program at $exe"
need Xvfb import convert

start_xvfb -screen 0 800x600x24 -screen 1 800x600x24 -br
# The lock lives here, private to the test.
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$tmp/profile"
printf '[Screen Saver.Fretmoor]\r\nClear=1\r\n' >"$tmp/profile/control.ini"

# on_screen SCREEN COMMAND...: runs COMMAND with that screen of the display.
on_screen() (
  DISPLAY=$dpy.$1
  shift
  "$@"
)

# One host window on each screen, as the daemon makes them.
for s in 0 1; do
  DISPLAY=$dpy.$s "$helper" 400 300 >"$tmp/win$s" &
  pids="$pids $!"
done
wait_for 50 test -s "$tmp/win0" -a -s "$tmp/win1"
win0=$(head -n1 "$tmp/win0")
win1=$(head -n1 "$tmp/win1")
[ -n "$win0" ] && [ -n "$win1" ] || { echo "FAIL: the host windows did not come up"; exit 1; }

for s in 0 1; do
  eval win=\$win$s
  DISPLAY=$dpy.$s XSCREENSAVER_WINDOW=$win "$exe" --profile-dir "$tmp/profile" -root &
  eval hack$s=$!
  pids="$pids $!"
done
for s in 0 1; do
  eval win=\$win$s
  on_screen $s wait_drawn "$win" 30 || fail "no phrase in the hack window on screen $s"
done
sleep 1
for s in 0 1; do
  eval pid=\$hack$s
  kill -0 "$pid" 2>/dev/null || fail "the hack on screen $s has ended"
done

# A saver on this display still finds the first one and ends at once.
DISPLAY=$dpy.0 "$exe" --profile-dir "$tmp/profile" /s &
first=$!
pids="$pids $first"
# It holds the lock from before it covers its screen.
on_screen 0 wait_for 30 covered || fail "the first saver did not cover screen 0"
DISPLAY=$dpy.1 timeout 5 "$exe" --profile-dir "$tmp/profile" /s
rc=$?
[ $rc = 0 ] || fail "a second saver on the display ended with status $rc"
kill -0 $first 2>/dev/null || fail "the first saver has ended"

[ $status = 0 ] && echo "PASS"
exit $status
