#!/bin/sh
# One close request and nothing after closes each top-level window a window
# manager can close, within a second, as its own close does: the request is
# a WM_DELETE_WINDOW client message sent to the window (as openbox and
# wmctrl send it), and no input follows to wake a program that left it
# unread. Under openbox on Xvfb: twenty fresh configuration dialogs, each of
# which ends the program; then twenty of each window it opens: Font, Change
# Password, About, the Help window and a message box, each of which goes
# while the window under it stays.
# Usage: close_requests.sh FRETMOOR CLOSE_REQUEST.
exe=$1
request=$2

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] || broken "no program at $exe"
[ -x "$request" ] || broken "no close request tool at $request"
need Xvfb openbox xdotool xwininfo

export XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp/home"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
start_xvfb -screen 0 1024x768x24
start_openbox

tries=20

# shown NAME [NOT]: the viewable window of that title, other than NOT.
shown() {
  for _w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    [ "$_w" = "${2:-}" ] || { echo "$_w"; return; }
  done
}
# appear NAME [NOT]: waits up to five seconds for the window, into $win.
appear() {
  win=
  _tries=100
  while [ -z "$win" ] && [ $_tries -gt 0 ]; do
    win=$(shown "$@")
    [ -n "$win" ] || sleep 0.05
    _tries=$((_tries - 1))
  done
  [ -n "$win" ]
}

# The configuration dialog: its close is Cancel, which ends the program.
for try in $(seq $tries); do
  "$exe" --profile-dir "$tmp/p" /c >/dev/null 2>&1 &
  fpid=$!
  appear Fretmoor || { fail "no configuration dialog (try $try)"; break; }
  "$request" "$win"
  if wait_for 10 gone $fpid; then
    wait $fpid 2>/dev/null
  else
    fail "the configuration dialog is still open a second after its close request (try $try)"
    kill -9 $fpid
    wait $fpid 2>/dev/null
  fi
  fpid=
done

# closes TITLE UNDER KEYS: twenty times, KEYS typed to the active window
# UNDER open the window TITLE, whose one close request takes it away while
# UNDER stays; it is UNDER's turn again once the manager activates it.
closes() {
  for try in $(seq $tries); do
    wait_active "$2" || { fail "the window under $1 is not active (try $try)"; return; }
    xdotool key $3
    appear "$1" "$2" || { fail "no $1 window (try $try)"; return; }
    sleep 0.2  # shown and drawn, then nothing more
    "$request" "$win"
    wait_for 10 hidden "$win" ||
      fail "$1 is still open a second after its close request (try $try)"
    viewable "$2" || { fail "the window under $1 went with it (try $try)"; return; }
  done
}

# opened TITLE UNDER KEYS: the window KEYS open from UNDER, into $win.
opened() {
  wait_active "$2" && xdotool key $3 && appear "$1" "$2"
}

"$exe" --profile-dir "$tmp/p" /c >/dev/null 2>&1 &
fpid=$!
appear Fretmoor || broken "no configuration dialog"
config=$win
wait_active "$config"
xdotool key alt+p  # Password Protected, so that Set Password opens

closes Font "$config" alt+f
closes "Change Password" "$config" alt+s
closes "About Fretmoor" "$config" alt+a
# The Help window opened from Change Password, and the message box of the
# Font dialog's size check, over the dialogs that opened them.
if opened "Change Password" "$config" alt+s; then
  change=$win
  closes "Control Panel - Help" "$change" alt+h
  "$request" "$change"
  wait_for 10 hidden "$change" || fail "Change Password stayed"
fi
if opened Font "$config" alt+f; then
  font=$win
  closes Font "$font" "alt+s 2 0 0 Return"
  "$request" "$font"
  wait_for 10 hidden "$font" || fail "Font stayed"
fi
# Nothing was written: each close was a Cancel.
[ ! -e "$tmp/p/control.ini" ] || fail "a close wrote the profile"
kill $fpid 2>/dev/null
wait $fpid 2>/dev/null
fpid=

[ $status = 0 ] && echo "PASS"
exit $status
