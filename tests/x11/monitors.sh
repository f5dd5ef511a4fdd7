#!/bin/sh
# One wide root shown by two monitors, the right one primary: the saver
# draws on the primary and keeps the other black, its prompt is centred on
# the primary, and the configuration dialog stands on it.
# Usage: monitors.sh FRETMOOR SCRAMBLE. Exits 77 when a tool is missing.
exe=$1
scramble=$2

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] || broken "no program at $exe"
need Xvfb xrandr xdotool xwininfo import convert

# A grey root, so that the desktop showing anywhere is seen.
start_xvfb -screen 0 2048x768x24
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
xrandr --setmonitor L 1024/270x768/203+0+0 screen >/dev/null 2>&1 &&
  xrandr --setmonitor '*R' 1024/270x768/203+1024+0 none >/dev/null 2>&1 ||
  skip "this Xvfb takes no RandR monitors"

# The centre of window $1, as "X Y" on the root.
centre() {
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF}
    END {print int(x + w / 2), int(y + h / 2)}'
}

near() { [ $(($1 - $2)) -ge -3 ] && [ $(($1 - $2)) -le 3 ]; }

# --- Saver mode: phrases on the primary, the other monitor black, the
# prompt in the primary's middle.
mkdir -p "$tmp/locked"
{ printf '[Screen Saver.Fretmoor]\r\nClear=1\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword='
  "$scramble" secret; printf '\r\n'; } >"$tmp/locked/control.ini"
xdotool mousemove 1500 400
"$exe" --profile-dir "$tmp/locked" /s &
fpid=$!
wait_for 30 covered || fail "no viewable window covers the root"
left=0
right=0
for n in 1 2 3 4 5 6 7 8; do
  shot root || continue
  b=$(grey_max "$tmp/shot.png" 1024x768+0+0)
  [ "${b:-1}" -gt "$left" ] && left=${b:-1}
  b=$(grey_max "$tmp/shot.png" 1024x768+1024+0)
  [ "${b:-0}" -gt "$right" ] && right=${b:-0}
  sleep 0.25
done
[ "$left" = 0 ] || fail "the other monitor is not black under the saver (grey level $left)"
[ "$right" -gt 0 ] || fail "no phrase on the primary monitor"

xdotool key shift
prompt=
i=0
while [ -z "$prompt" ] && [ $i -lt 30 ]; do
  sleep 0.1
  # The prompt: a viewable window smaller than a monitor.
  prompt=$(tree | awk '$1 ~ /^0x/ && $0 ~ /\+[0-9]+\+[0-9]+ *\+/ {
      split($0, a, /\)  /); split(a[2], g, /[x+ ]/)
      if (g[1] + 0 < 1024 && g[1] + 0 > 50) print $1 }' | while read -r id; do
    xwininfo -id "$id" | grep -q IsViewable && echo "$id"
  done | head -n1)
  i=$((i + 1))
done
if [ -z "$prompt" ]; then
  fail "no password prompt after a key"
else
  set -- $(centre "$prompt")
  near "$1" 1536 && near "$2" 384 || fail "the prompt is centred at $1,$2, not on the primary (1536,384)"
fi
xdotool type --delay 30 secret
xdotool key Return
if wait_exit 30; then
  [ "$rc" = 0 ] || fail "the saver ended with status $rc after the password"
else
  fail "the right password did not end the saver"
fi

# --- Configure mode: the dialog on the primary.
mkdir -p "$tmp/config"
printf '[Screen Saver.Fretmoor]\r\nClear=1\r\n' >"$tmp/config/control.ini"
"$exe" --profile-dir "$tmp/config" /c &
fpid=$!
cwin=$(wait_window --name '^Fretmoor$')
if [ -z "$cwin" ]; then
  fail "configure mode showed no window titled Fretmoor"
else
  sleep 0.3
  # It stands where its template puts it, from the primary's top-left.
  set -- $(xwininfo -id "$cwin" | awk '/Absolute upper-left X/ {x = $NF}
    /Width:/ {w = $NF} END {print x, x + w}')
  [ "$1" -ge 1024 ] && [ "$2" -le 2048 ] ||
    fail "the configuration dialog spans $1 to $2, not on the primary (1024 to 2048)"
fi
kill $fpid 2>/dev/null
wait_exit 20

[ $status = 0 ] && echo "PASS"
exit $status
