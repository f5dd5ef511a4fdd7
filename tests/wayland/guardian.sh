#!/bin/sh
# The input inhibitor's guardian under a headless sway of its own, one case
# a row: the saver's own surface shows over the guardian's cover (one black
# pixel stretched over the output) while the pointer and keys go through it
# to the guardian; a saver killed again and again leaves the cover and the
# inhibitor, and what is typed during the pause before the next one starts
# unlocks it.
# Usage: guardian.sh FRETMOOR TEST_CLIENT SCRAMBLE
exe=$1
client=$2
scramble=$3

lib=$(dirname "$0")/../lib
. "$lib/wayland.sh"

[ -x "$exe" ] || broken "no program at $exe"
[ -x "$scramble" ] || broken "no scramble helper at $scramble"
need sway swaymsg grim wtype setpriv

exe=$(user_runnable "$exe")
client=$(user_runnable "$client")
user_folders home shots
on_cleanup='pkill -9 -f -- "--profile-dir $tmp/" 2>/dev/null
  pkill -9 -f -- "$client (devices|window)" 2>/dev/null
  pkill -9 -f -- "sway -c $tmp/sway.conf" 2>/dev/null'

cat >"$tmp/sway.conf" <<'CONF'
xwayland disable
output HEADLESS-1 resolution 640x480 position 0 0
default_border none
CONF
start_sway

msg() { as_user swaymsg "$@" >/dev/null; }
type_keys() { as_user wtype "$@"; }
# "SAME LIT": pixels of colour $1 and pixels not black.
count() {
  as_user grim -t ppm -o HEADLESS-1 "$tmp/shots/shot.ppm" 2>/dev/null &&
    "$client" count "$tmp/shots/shot.ppm" "$1"
}
grey() { count 808080 | cut -d' ' -f1; }
grey_shows() { [ "$(grey)" -gt 100000 ]; }
# The password prompt's grey face is up.
prompt() { [ "$(count c0c0c0 | cut -d' ' -f1)" -gt 5000 ]; }
# Something lit on an output that is otherwise covered: a phrase.
drawn() {
  c=$(count 808080)
  [ -n "$c" ] && [ "${c% *}" -lt 1000 ] && [ "${c#* }" -gt 0 ] && [ "${c#* }" -lt 100000 ]
}
saver() { pgrep "$1" -f -- "--profile-dir $tmp/p"; }

ready() {
  i=0
  while ! grep -q ready "$tmp/$1" 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
    [ $i -lt 50 ] || broken "the test client's $1 did not come up"
  done
}
as_user "$client" devices >"$tmp/devices" 2>&1 &
ready devices
as_user "$client" window >"$tmp/window" 2>&1 &
ready window

mkdir "$tmp/p"
printf '[Screen Saver.Fretmoor]\r\nClear=1\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=%s\r\n' \
  "$("$scramble" secret)" >"$tmp/p/control.ini"
chown -R $uid "$tmp/p"
chmod 700 "$tmp/p"

# Each case wakes the locked saver its own way; the prompt then takes the
# password.
click_wakes() {
  msg seat - cursor set 300 200
  msg seat - cursor press button1
  msg seat - cursor release button1
  wait_for 50 prompt || fail "$case: a click on the saver's surface did not reach the guardian"
}
# Four deaths in a row: the last start waits a while, and what is typed then
# waits for the saver after it.
deaths_wake() {
  for n in 1 2 3 4; do
    child=$(saver -n)
    kill -KILL "$child"
    dead() { ! grep -qs '^State:[[:space:]]*[^Z]' /proc/$child/status; }
    wait_for 50 dead || fail "$case: the saver did not die"
    [ "$(grey)" -lt 1000 ] || fail "$case: death $n shows the other window"
    [ $n = 4 ] && break
    again() { c=$(saver -n); [ -n "$c" ] && [ "$c" != "$child" ] && [ "$c" != "$guardian" ]; }
    wait_for 50 again || fail "$case: no saver after death $n"
  done
  type_keys -k shift_l
  type_keys sec
  wait_for 80 prompt || fail "$case: no prompt from the keys typed before the saver came back"
}

for case in click_wakes deaths_wake; do
  wait_for 50 grey_shows || fail "$case: the window does not show before the saver"
  keys0=$(grep -c '^key' "$tmp/window")
  as_user "$exe" --profile-dir "$tmp/p" /s >"$tmp/saver.log" 2>&1 &
  fpid=$!
  # The saver's phrases show over the guardian's black.
  wait_for 50 drawn || fail "$case: no phrase over the guardian's cover"
  guardian=$(saver -o)
  # "Clear" on: the cover is one black pixel the compositor stretches, and
  # the guardian holds no picture of the screen's size.
  kb=$(awk '/^[0-9a-f]+-/ {m = /memfd:/} m && /^Rss:/ {s += $2} END {print s + 0}' \
    "/proc/$guardian/smaps")
  [ "$kb" -lt 100 ] || fail "$case: the guardian's cover holds $kb kB of pixels"
  # The saver shows from two buffers of the output's size (1200 kB here);
  # the second, made while the first is held, holds only what is lit.
  kb=$(awk '/^[0-9a-f]+-/ {m = /memfd:/} m && /^Rss:/ {s += $2} END {print s + 0}' \
    "/proc/$(saver -n)/smaps")
  [ "$kb" -lt 1500 ] || fail "$case: the saver's buffers hold $kb kB of pixels"
  $case
  [ "$case" = deaths_wake ] || type_keys sec
  type_keys ret
  type_keys -k Return
  if wait_exit 100; then
    [ "$rc" = 0 ] || fail "$case: the saver ended with status $rc"
  else
    fail "$case: the password did not end the saver"
    pkill -9 -f -- "[-]-profile-dir $tmp/p"
  fi
  [ "$(grep -c '^key' "$tmp/window")" = "$keys0" ] || fail "$case: the other window got keys"
done

[ $status = 0 ] && echo "PASS"
exit $status
