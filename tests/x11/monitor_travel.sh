#!/bin/sh
# The pointer travels over the whole root, not only over the primary
# monitor: a purely sideways move on the monitor right of the primary wakes
# the saver, as on every monitor.
# Usage: monitor_travel.sh FRETMOOR. Exits 77 when a tool is missing.
exe=$1

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] || broken "no program at $exe"
need Xvfb xrandr xdotool

start_xvfb -screen 0 2048x768x24
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
xrandr --setmonitor '*L' 1024/270x768/203+0+0 screen >/dev/null 2>&1 &&
  xrandr --setmonitor R 1024/270x768/203+1024+0 none >/dev/null 2>&1 ||
  skip "this Xvfb takes no RandR monitors"

mkdir -p "$tmp/open"
printf '[Screen Saver.Fretmoor]\r\nClear=1\r\n' >"$tmp/open/control.ini"
xdotool mousemove 1500 400
"$exe" --profile-dir "$tmp/open" /s &
fpid=$!
[ -n "$(wait_window --onlyvisible --maxdepth 1 --name '')" ] || fail "no window covers the root"
sleep 0.5
# Sideways only, a few pixels at a time: the first move takes the anchor.
for x in 1504 1508 1512 1516 1520 1540 1560 1580; do
  xdotool mousemove $x 400
  sleep 0.1
done
if wait_exit 30; then
  [ "$rc" = 0 ] || fail "the saver ended with status $rc"
else
  fail "sideways travel on the second monitor did not wake the saver"
fi

[ $status = 0 ] && echo "PASS"
exit $status
