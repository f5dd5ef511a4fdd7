#!/bin/sh
# XScreenSaver runs one hack per screen, each with the window of its own
# screen: on a display with two screens both must keep running and drawing,
# while a second saver on the same display still ends at once.
# Usage: hack_screens.sh FRETMOOR TEST_WINDOW. Exits 77 when a tool is missing.
exe=$1
helper=$2

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; status=1; }

[ -x "$exe" ] || skip "no program at $exe"
for t in Xvfb import convert; do
  command -v $t >/dev/null 2>&1 || skip "$t is not installed"
done

tmp=$(mktemp -d)
pids=
cleanup() {
  for p in $pids; do kill -9 $p 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 800x600x24 -screen 1 800x600x24 -nolisten tcp \
  -br -noreset 3>"$tmp/display" >/dev/null 2>&1 &
pids=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/display" ] || skip "Xvfb did not start"
dpy=:$(head -n1 "$tmp/display")
unset XSCREENSAVER_WINDOW
# The lock lives here, private to the test.
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$tmp/profile"
printf '[Screen Saver.Fretmoor]\r\nClear=1\r\n' >"$tmp/profile/control.ini"
status=0

# Highest grey level of a window's picture, 0 when all black.
brightness() {
  DISPLAY=$1 import -window "$2" "$tmp/shot.png" 2>/dev/null &&
    convert "$tmp/shot.png" -colorspace gray -format '%[max]' info: 2>/dev/null |
    cut -d. -f1
}

drawn() {
  n=0
  while [ $n -lt 30 ]; do
    b=$(brightness "$1" "$2")
    [ -n "$b" ] && [ "$b" -gt 0 ] && return 0
    sleep 0.1
    n=$((n + 1))
  done
  return 1
}

# One host window on each screen, as the daemon makes them.
for s in 0 1; do
  DISPLAY=$dpy.$s "$helper" 400 300 >"$tmp/win$s" &
  pids="$pids $!"
done
i=0
while { [ ! -s "$tmp/win0" ] || [ ! -s "$tmp/win1" ]; } && [ $i -lt 50 ]; do
  sleep 0.1; i=$((i + 1))
done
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
  drawn "$dpy.$s" "$win" || fail "no phrase in the hack window on screen $s"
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
sleep 0.7
DISPLAY=$dpy.1 timeout 5 "$exe" --profile-dir "$tmp/profile" /s
rc=$?
[ $rc = 0 ] || fail "a second saver on the display ended with status $rc"
kill -0 $first 2>/dev/null || fail "the first saver has ended"

[ $status = 0 ] && echo "PASS"
exit $status
