#!/bin/sh
# The built program under a headless sway of its own, run with the saver as
# an unprivileged user (sway refuses root): covering the output, waking, the
# password with the input inhibitor, a saver that crashes or stops reading,
# configure mode, and outputs that are added or change size at run time. Usage: e2e.sh FRETMOOR TEST_CLIENT [SCRAMBLE]
# Fails when a tool it drives is missing, naming its package.
exe=$1
client=$2
scramble=$3

lib=$(dirname "$0")/../lib
. "$lib/wayland.sh"

[ -x "$exe" ] || broken "no program at $exe"
need sway swaymsg grim wtype setpriv convert identify

exe=$(user_runnable "$exe")
client=$(user_runnable "$client")
user_folders home shots
# Savers, the clients and sway run under setpriv in subshells, whose own
# ids are all $! gives: find them by what they were started with.
on_cleanup='pkill -9 -f -- "--profile-dir $tmp/" 2>/dev/null
  pkill -9 -f -- "$client (devices|window|inhibit)" 2>/dev/null
  pkill -9 -f -- "sway -c $tmp/sway.conf" 2>/dev/null'

cat >"$tmp/sway.conf" <<'CONF'
xwayland disable
output HEADLESS-1 resolution 1024x768 position 0 0
default_border none
for_window [app_id="fretmoor"] move position 100 100
CONF
start_sway

msg() { as_user swaymsg "$@" >/dev/null; }
type_keys() { as_user wtype "$@"; }

# "SAME LIT": pixels of colour $1 and pixels not black, on output $2.
count() {
  as_user grim -t ppm -o "${2:-HEADLESS-1}" "$tmp/shots/shot.ppm" 2>/dev/null &&
    "$client" count "$tmp/shots/shot.ppm" "$1"
}
lit() { count 000000 "$1" | cut -d' ' -f2; }
# More than $1 pixels of the dialogs' grey face: a prompt, a box or the
# configuration dialog is up.
face_over() { [ "$(count c0c0c0 | cut -d' ' -f1)" -gt "$1" ]; }

# Waits up to $1 tenths of a second for HEADLESS-1 to be covered (the grey
# window gone, and mostly black: sway's own background is lit) and show
# something not black.
wait_drawn() {
  n=0
  while [ $n -lt "$1" ]; do
    c=$(count 808080)
    g=${c% *}
    l=${c#* }
    [ -n "$c" ] && [ "$g" -lt 1000 ] && [ "$l" -gt 0 ] && [ "$l" -lt 100000 ] && return 0
    sleep 0.1
    n=$((n + 1))
  done
  return 1
}

profile() {
  mkdir -p "$tmp/$1"
  printf '[Screen Saver.Fretmoor]\r\nClear=1\r\nPWProtected=%s\r\n' "$2" >"$tmp/$1/control.ini"
  chown -R $uid "$tmp/$1"
  chmod 700 "$tmp/$1"
}

# Most of HEADLESS-1 is lit: the other client's window fills it, not our black.
desktop_shows() { [ "$(count 808080 | cut -d' ' -f2)" -gt 100000 ]; }

# A saver that has ended may still show until the compositor has dropped its
# surfaces: a picture of its last phrases would pass for the new saver's,
# whose keys would then come before it holds the keyboard.
start_saver() {
  wait_for 50 desktop_shows || fail "the last saver still covers the screen ($(count 808080))"
  as_user "$exe" --profile-dir "$tmp/$1" "$2" >"$tmp/saver.log" 2>&1 &
  fpid=$!
}

# A desktop's keyboard and pointer, there before the saver, and a grey
# window of another client's that fills the output.
wait_ready() {
  i=0
  while ! grep -q ready "$tmp/$1" 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
    [ $i -lt 50 ] || { cat "$tmp/$1"; broken "the test client's $1 did not come up"; }
  done
}
as_user "$client" devices >"$tmp/devices" 2>&1 &
pids="$pids $!"
wait_ready devices
# The window asks for the keyboard, which exists only once the devices do.
as_user "$client" window >"$tmp/window" 2>&1 &
pids="$pids $!"
wait_ready window
grey_shows() { [ "$(count 808080 | cut -d' ' -f1)" -gt 100000 ]; }
wait_for 50 grey_shows || fail "the grey window does not show before the saver ($(count 808080))"

# --- The saver covers the output, draws phrases, and a small nudge of the
# pointer leaves it running while a real move ends it.
profile plain 0
msg seat - cursor set 500 400
start_saver plain /s
wait_drawn 50 || fail "no phrase on the screen within five seconds"
grey=$(count 808080 | cut -d' ' -f1)
[ "${grey:-1}" -lt 1000 ] || fail "the saver leaves another window showing ($grey grey pixels)"
msg seat - cursor set 501 400; sleep 0.3   # the first move only takes the anchor
msg seat - cursor set 503 400; sleep 0.5   # 2 pixels from it
kill -0 $fpid 2>/dev/null || fail "a 2-pixel move ended the saver"
msg seat - cursor set 513 400
if wait_exit 100; then
  [ "$rc" = 0 ] || fail "saver ended with status $rc after a 10-pixel move"
else
  fail "a 10-pixel move did not end the saver"
fi

# --- "Clear Screen First" off: the phrases go over a copy of the desktop
# (here the other client's grey window) that screencopy took at the start.
profile noclear 0
sed -i 's/^Clear=1/Clear=0/' "$tmp/noclear/control.ini"
start_saver noclear /s
n=0
white=0
while [ $n -lt 50 ]; do
  white=$(count ffffff | cut -d' ' -f1)
  [ "${white:-0}" -gt 0 ] && break
  sleep 0.1
  n=$((n + 1))
done
grey=$(count 808080 | cut -d' ' -f1)
[ "${white:-0}" -gt 0 ] || fail "no white phrase over the desktop copy"
[ "${grey:-0}" -gt 100000 ] || fail "the desktop copy does not show under the phrase ($grey grey pixels)"
type_keys -k space
wait_exit 100 || fail "a key did not end the saver over the desktop copy"

# --- A key ends it too, whatever keymap the typing client brings.
start_saver plain /s
wait_drawn 50 || fail "no phrase before the key"
type_keys -k space
if wait_exit 100; then
  [ "$rc" = 0 ] || fail "saver ended with status $rc after a key"
else
  fail "a key did not end the saver"
fi

# --- With the password on, the input inhibitor holds every key for the
# saver: the other client gets none. A wrong password shows the box; the
# right one ends the saver.
if [ -x "$scramble" ]; then
  profile locked 1
  { printf '[ScreenSaver]\r\nPassword='; "$scramble" secret; printf '\r\n'; } \
    >>"$tmp/locked/control.ini"
  start_saver locked /s
  wait_drawn 50 || fail "no phrase on the locked saver"
  keys0=$(grep -c '^key' "$tmp/window")
  type_keys -k shift_l; sleep 0.7
  kill -0 $fpid 2>/dev/null || fail "a key ended a password-protected saver at once"
  face0=$(count c0c0c0 | cut -d' ' -f1)
  [ "${face0:-0}" -gt 5000 ] || fail "no password prompt on the screen ($face0)"
  type_keys wrong; type_keys -k Return; sleep 0.7
  kill -0 $fpid 2>/dev/null || fail "a wrong password ended the saver"
  face1=$(count c0c0c0 | cut -d' ' -f1)
  [ "${face1:-0}" -gt "${face0:-0}" ] || fail "no wrong-password box ($face0, then $face1)"
  type_keys -k Return; sleep 0.5
  kill -0 $fpid 2>/dev/null || fail "dismissing the wrong-password box ended the saver"
  type_keys -k shift_l; sleep 0.7
  type_keys secret; type_keys -k Return
  if wait_exit 100; then
    [ "$rc" = 0 ] || fail "locked saver ended with status $rc"
  else
    fail "the right password did not end the saver"
  fi
  keys1=$(grep -c '^key' "$tmp/window")
  [ "$keys1" = "$keys0" ] || fail "another client got $((keys1 - keys0)) keys while the saver locked"

  # The saver that draws dies (a failed assertion): its guardian keeps the
  # output covered and the keys held, and starts it again. What is typed
  # while no saver runs waits for the new one: the key that wakes it and
  # the start of the password, which the rest then completes.
  start_saver locked /s
  wait_drawn 50 || fail "no phrase on the locked saver before the crash"
  # The guardian and its child are the two processes on this profile.
  mine() { pgrep "$1" -f -- "--profile-dir $tmp/locked"; }
  guardian=$(mine -o)
  child=$(mine -n)
  if [ -z "$child" ] || [ "$child" = "$guardian" ]; then
    fail "the locked saver runs without a guardian"
  else
    kill -ABRT $child
    dead() { ! grep -qs '^State:[[:space:]]*[^Z]' /proc/$child/status; }
    wait_for 50 dead || fail "the saver did not die"
    grey=$(count 808080 | cut -d' ' -f1)
    [ "${grey:-1}" -lt 1000 ] || fail "a crash of the saver shows the other window ($grey grey pixels)"
    kill -0 $guardian 2>/dev/null || fail "the guardian ended when its saver crashed"
    type_keys -k shift_l; type_keys sec
    i=0
    while [ $i -lt 50 ]; do
      again=$(mine -n)
      [ -n "$again" ] && [ "$again" != "$child" ] && [ "$again" != "$guardian" ] && break
      sleep 0.1
      i=$((i + 1))
    done
    [ -n "$again" ] && [ "$again" != "$child" ] && [ "$again" != "$guardian" ] ||
      fail "no new saver after the crash"
    # The new saver's frames are shown, not the old one's last.
    wait_for 50 face_over 5000 || fail "no password prompt from the key typed while the saver started again"
    type_keys ret; type_keys -k Return
    if wait_exit 100; then
      [ "$rc" = 0 ] || fail "the restarted saver ended with status $rc"
    else
      fail "the password begun while the saver started again did not end it"
    fi
    keys2=$(grep -c '^key' "$tmp/window")
    [ "$keys2" = "$keys0" ] || fail "another client got keys around the saver's crash"
  fi
fi

# --- Another locker holds the inhibitor: a password-protected saver
# refuses to start (status 4) rather than claim a lock it cannot hold.
if [ -x "$scramble" ]; then
  as_user "$client" inhibit >"$tmp/inhibit" 2>&1 &
  ipid=$!
  wait_ready inhibit
  start_saver locked /s
  if wait_exit 100; then
    [ "$rc" = 4 ] || fail "a saver that could not lock ended with status $rc, not 4"
    grep -q "not starting a password-protected saver" "$tmp/saver.log" ||
      fail "the refused lock said nothing"
  else
    fail "a saver started while another locker held the input"
  fi
  # Run under setpriv in a subshell: found by its command line.
  pkill -f -- "$client inhibit" 2>/dev/null
  wait $ipid 2>/dev/null
  sleep 0.3
fi

# --- Configure mode: the dialog as a toplevel (placed at 100,100 by the
# test's sway), driven with the pointer: a click clears "Clear Screen First",
# a click on OK writes the settings.
profile config 0
start_saver config /c
# The clicks need the dialog there.
wait_for 50 face_over 5000 || fail "configure mode shows no dialog ($(count c0c0c0))"
click() {
  msg seat - cursor set "$1" "$2"; sleep 0.1
  msg seat - cursor press button1; msg seat - cursor release button1; sleep 0.2
}
click 122 145   # the check box
click 160 263   # OK
if wait_exit 100; then
  [ "$rc" = 1 ] || fail "configure mode ended with status $rc"
  grep -q '^Clear=0' "$tmp/config/control.ini" ||
    fail "the clicks in the configuration dialog did not write Clear=0"
else
  fail "a click on OK did not end the configuration dialog"
fi

# --- On an output of scale 2 the layer works in its logical pixels: the
# dialog comes up four times the area on the output, takes the same clicks
# at the same places, and a phrase of a 30-pixel em is drawn well over 30
# pixels tall.
dense_profile() {
  profile dense 0
  printf 'FaceName=Liberation Sans\r\nHeight=-30\r\nRed=255\r\nGreen=255\r\nBlue=255\r\n' \
    >>"$tmp/dense/control.ini"
}
dense_profile
start_saver dense /c
wait_for 50 face_over 5000 || fail "configure mode shows no dialog at scale 1"
face1=$(count c0c0c0 | cut -d' ' -f1)
click 244 263   # Cancel
wait_exit 30 || fail "Cancel did not end the configuration dialog at scale 1"
msg output HEADLESS-1 scale 2
sleep 0.5
start_saver dense /c
wait_for 50 face_over $((face1 * 3)) || fail "no dialog four times as large at scale 2 ($(count c0c0c0), $face1 at scale 1)"
face2=$(count c0c0c0 | cut -d' ' -f1)
echo "the dialog's face: $face1 pixels at scale 1, $face2 at scale 2"
[ $((face2 * 2)) -ge $((face1 * 7)) ] && [ $((face2 * 2)) -le $((face1 * 9)) ] ||
  fail "the dialog's face is $face2 pixels at scale 2, not about four times $face1"
click 122 145   # the check box
click 160 263   # OK
if wait_exit 100; then
  grep -q '^Clear=0' "$tmp/dense/control.ini" ||
    fail "the clicks at scale 2 did not reach the check box and OK"
else
  fail "a click on OK at scale 2 did not end the configuration dialog"
fi
dense_profile
start_saver dense /s
wait_drawn 50 || fail "no phrase at scale 2"
as_user grim -t ppm -o HEADLESS-1 "$tmp/shots/dense.ppm" 2>/dev/null
tall=$(tallest_band "$tmp/shots/dense.ppm")
echo "a phrase at scale 2 is ${tall:-no} pixels tall"
[ "${tall:-0}" -ge 40 ] && [ "${tall:-99}" -le 64 ] || fail "a phrase at scale 2 is ${tall:-no} pixels tall, want 40 to 64"
type_keys -k space
wait_exit 100 || fail "a key did not end the saver at scale 2"
msg output HEADLESS-1 scale 1
sleep 0.5

# --- The Font dialog's Color list drops as an xdg popup of the dialog with
# a grab (sway puts the dialog at 100,100 too): a click on the field drops
# it below the field, Return picks the highlighted Red (the sample turns
# red), and a click on the other client's window closes it, the dialog
# staying.
profile font 0
start_saver font /c
sleep 1
type_keys -M alt f -m alt
sleep 1
# The list's highlight, in the part of the screen the list drops over.
dropped() {
  as_user grim -t ppm -g "115,340 100x125" "$tmp/shots/list.ppm" 2>/dev/null &&
    navy=$("$client" count "$tmp/shots/list.ppm" 000080 | cut -d' ' -f1) &&
    [ "${navy:-0}" -gt 500 ]
}
closed() { ! dropped; }
dropped && fail "the Color list is down before any click"
click 123 327   # the Color field
wait_for 20 dropped || fail "a click on the Color field dropped no list"
[ -n "$FM_SHOTS" ] && as_user grim "$tmp/shots/dropped.png" && cp "$tmp/shots/dropped.png" "$FM_SHOTS/"
type_keys r; sleep 0.2
type_keys -k Return
wait_for 20 closed || fail "Return left the list down"
red=$(count ff0000 | cut -d' ' -f1)
[ "${red:-0}" -gt 300 ] || fail "the picked Red did not reach the sample ($red)"
click 123 327
wait_for 20 dropped || fail "the second click on the Color field dropped no list"
click 900 700   # the other client's window: the compositor ends the grab
wait_for 20 closed || fail "a click outside left the list down"
# Back on the Font dialog (its sample), Escape cancels it; the focus went
# to the other client with the click, so Cancel is clicked in the next.
click 470 300
type_keys -k Escape; sleep 0.3
click 244 264
wait_exit 30 || fail "the dialogs did not end after the Color list"

# --- An output added while the saver runs is covered at once.
profile plain 0
start_saver plain /s
wait_drawn 50 || fail "no phrase before the new output"
msg create_output
sleep 0.7
new=$(as_user swaymsg -t get_outputs | grep -o '"HEADLESS-[0-9]*"' | tr -d '"' | grep -v '^HEADLESS-1$' | head -n1)
if [ -z "$new" ]; then
  fail "sway made no second output"
else
  l=$(lit "$new")
  [ "${l:-1}" = 0 ] || fail "the new output $new is not covered in black ($l lit pixels)"
fi
kill -0 $fpid 2>/dev/null || fail "the saver ended when an output came"
type_keys -k space
wait_exit 100 || fail "a key did not end the saver after the new output"

# --- Travel over the other output is travel, as on X11: the pointer is not
# held to the saver's screen.
if [ -n "$new" ]; then
  ox=$(as_user swaymsg -t get_outputs | tr -d ' \n' | grep -o "\"name\":\"$new\"[^}]*" |
    grep -o '"x":[0-9]*' | head -n1 | cut -d: -f2)
  ox=${ox:-1024}
  start_saver plain /s
  wait_drawn 50 || fail "no phrase before the move on the other output"
  msg seat - cursor set $((ox + 300)) 400; sleep 0.3
  msg seat - cursor set $((ox + 301)) 400; sleep 0.3   # the anchor
  msg seat - cursor set $((ox + 320)) 400              # 19 pixels along it
  if wait_exit 100; then
    [ "$rc" = 0 ] || fail "saver ended with status $rc after a move on the other output"
  else
    fail "a move over the other output did not end the saver"
    type_keys -k space; wait_exit 100
  fi
fi

# --- Locked, the saver follows the primary output to a new size, and an
# output added meanwhile is covered at once; the password still ends it.
# (Headless sway 1.7 cannot take an output away: disabling one fails.)
lit_at() {
  as_user grim -t ppm -g "$1" "$tmp/shots/part.ppm" 2>/dev/null &&
    "$client" count "$tmp/shots/part.ppm" 000000 | cut -d' ' -f2
}
if [ -x "$scramble" ]; then
  start_saver locked /s
  wait_drawn 50 || fail "no phrase on the locked saver before the new size"
  msg output HEADLESS-1 resolution 1280x1024
  sleep 0.5
  grey=$(count 808080 | cut -d' ' -f1)
  [ "${grey:-1}" -lt 1000 ] || fail "the resized output shows the other window ($grey grey pixels)"
  # Phrases land on the part the old size did not have.
  n=0
  while [ $n -lt 100 ]; do
    l=$(lit_at "1024,0 256x1024")
    [ "${l:-0}" -gt 0 ] && break
    l=$(lit_at "0,768 1024x256")
    [ "${l:-0}" -gt 0 ] && break
    sleep 0.1
    n=$((n + 1))
  done
  [ "${l:-0}" -gt 0 ] || fail "no phrase beyond the old size of the screen within ten seconds"
  msg create_output
  sleep 0.7
  third=$(as_user swaymsg -t get_outputs | grep -o '"HEADLESS-[0-9]*"' | tr -d '"' |
    grep -v -e '^HEADLESS-1$' -e "^$new\$" | head -n1)
  if [ -z "$third" ]; then
    fail "sway made no third output"
  else
    l=$(lit "$third")
    [ "${l:-1}" = 0 ] || fail "the output $third added while locked is not covered ($l lit pixels)"
  fi
  kill -0 $fpid 2>/dev/null || fail "the locked saver ended when the outputs changed"
  type_keys -k shift_l; sleep 0.7
  type_keys secret; type_keys -k Return
  if wait_exit 100; then
    [ "$rc" = 0 ] || fail "the locked saver ended with status $rc after the outputs changed"
  else
    fail "the right password did not end the saver after the outputs changed"
  fi
fi

# --- A saver that stops reading its input (stopped, or stuck) could never
# be unlocked: the guardian, which never waits for it, ends it once its
# input piles up and starts another while the screen stays covered and the
# keys held.
if [ -x "$scramble" ]; then
  start_saver locked /s
  wait_drawn 50 || fail "no phrase on the locked saver before it stops"
  guardian=$(mine -o)
  child=$(mine -n)
  kill -STOP $child
  keys0=$(grep -c '^key' "$tmp/window")
  as_user "$client" burst 20000 || fail "the burst of keys did not go out"
  replaced() {
    again=$(mine -n)
    [ -n "$again" ] && [ "$again" != "$child" ] && [ "$again" != "$guardian" ]
  }
  wait_for 50 replaced || fail "a saver that stopped reading was not replaced"
  kill -0 $guardian 2>/dev/null || fail "the guardian ended when its saver stopped reading"
  grey=$(count 808080 | cut -d' ' -f1)
  [ "${grey:-1}" -lt 1000 ] || fail "a stopped saver lets the other window show ($grey grey pixels)"
  keys1=$(grep -c '^key' "$tmp/window")
  [ "$keys1" = "$keys0" ] || fail "another client got keys while the saver was stopped"
  kill -9 $guardian $(mine -n) 2>/dev/null
fi

[ $status = 0 ] && echo "PASS"
exit $status
