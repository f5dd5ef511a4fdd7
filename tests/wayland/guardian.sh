#!/bin/sh
# The input inhibitor's guardian under a headless sway of its own, one case
# a row: the saver's own surface shows over the guardian's cover (one black
# pixel stretched over the output) while the pointer and keys go through it
# to the guardian; a saver killed again and again leaves the cover and the
# inhibitor, and what is typed during the pause before the next one starts
# unlocks it; with the account's password on, checked by PAM against files
# of the test's own (pam_userdb), only that password unlocks.
# Usage: guardian.sh FRETMOOR TEST_CLIENT SCRAMBLE
exe=$1
client=$2
scramble=$3

lib=$(dirname "$0")/../lib
. "$lib/wayland.sh"

[ -x "$exe" ] || broken "no program at $exe"
[ -x "$scramble" ] || broken "no scramble helper at $scramble"
need sway swaymsg grim wtype setpriv
[ -x /usr/bin/python3 ] || missing /usr/bin/python3 python3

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
saver() { pgrep "$1" -f -- "--profile-dir $tmp/$prof "; }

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

# profile DIR KEY: a locked profile whose own password is "secret".
profile() {
  mkdir "$tmp/$1"
  printf '[Screen Saver.Fretmoor]\r\nClear=1\r\n%s=1\r\n[ScreenSaver]\r\nPassword=%s\r\n' \
    "$2" "$("$scramble" secret)" >"$tmp/$1/control.ini"
  chown -R $uid "$tmp/$1"
  chmod 700 "$tmp/$1"
}
profile p PWProtected
profile a AccountPassword
# The account's password, "hunter2", in a Berkeley DB file that Debian's own
# Python writes and pam_userdb reads, in a PAM folder only $uid can change.
mkdir -m 700 "$tmp/pam"
/usr/bin/python3 -c 'import dbm.ndbm, sys
d = dbm.ndbm.open(sys.argv[1], "c", 0o600); d[sys.argv[2]] = sys.argv[3]; d.close()' \
  "$tmp/pam/users" "$(id -un $uid)" hunter2 || broken "cannot write the user file"
printf 'auth required pam_userdb.so crypt=none db=%s\naccount required pam_permit.so\n' \
  "$tmp/pam/users" >"$tmp/pam/fretmoor"
chown -R $uid "$tmp/pam"
export FRETMOOR_TEST_PAM_CONFDIR="$tmp/pam"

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
# The saver's own password is refused; the prompt comes back for the next.
own_refused() {
  type_keys -k shift_l
  wait_for 50 prompt || fail "$case: no prompt"
  type_keys secret
  type_keys -k Return
  refused() { grep -q "password was refused" "$tmp/saver.log"; }
  wait_for 50 refused || fail "$case: the saver's own password was not refused"
  sleep 0.3
  kill -0 $fpid 2>/dev/null || fail "$case: the saver's own password unlocked"
  type_keys -k Return  # dismisses the wrong-password box
  sleep 1.2            # the wait after a wrong try
  type_keys -k shift_l
  wait_for 50 prompt || fail "$case: no prompt after the refusal"
}

# CASE PROFILE REST: the case wakes the saver locked with PROFILE and
# leaves its prompt up; REST of the password then ends the lock.
for row in "click_wakes p secret" "deaths_wake p ret" "own_refused a hunter2"; do
  set -- $row
  case=$1 prof=$2 rest=$3
  wait_for 50 grey_shows || fail "$case: the window does not show before the saver"
  keys0=$(grep -c '^key' "$tmp/window")
  as_user "$exe" --profile-dir "$tmp/$prof" /s >"$tmp/saver.log" 2>&1 &
  fpid=$!
  # The saver's phrases show over the guardian's black.
  wait_for 50 drawn || fail "$case: no phrase over the guardian's cover"
  guardian=$(saver -o)
  # "Clear" on: the cover is one black pixel the compositor stretches, and
  # the guardian holds no picture of the screen's size.
  kb=$(awk '/^[0-9a-f]+-/ {m = /memfd:/} m && /^Rss:/ {s += $2} END {print s + 0}' \
    "/proc/$guardian/smaps")
  [ "$kb" -lt 100 ] || fail "$case: the guardian's cover holds $kb kB of pixels"
  $case
  type_keys "$rest"
  type_keys -k Return
  if wait_exit 100; then
    [ "$rc" = 0 ] || fail "$case: the saver ended with status $rc"
  else
    fail "$case: the password did not end the saver"
    pkill -9 -f -- "[-]-profile-dir $tmp/$prof "
  fi
  [ "$(grep -c '^key' "$tmp/window")" = "$keys0" ] || fail "$case: the other window got keys"
done

[ $status = 0 ] && echo "PASS"
exit $status
