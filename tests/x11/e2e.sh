#!/bin/sh
# The built program on a private Xvfb: saver mode, waking, the password and
# XScreenSaver hack mode. Usage: e2e.sh FRETMOOR TEST_WINDOW SCRAMBLE
# Fails when a tool it drives is missing, naming its package.
exe=$1
helper=$2
scramble=$3

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] || broken "no program at $exe"
need Xvfb xdotool xwininfo import convert

# A black root, so that anything not black on it was drawn by us.
start_xvfb -screen 0 1024x768x24 -br

profile() {
  mkdir -p "$tmp/$1"
  printf '[Screen Saver.Fretmoor]\r\nClear=1\r\nPWProtected=%s\r\n' "$2" >"$tmp/$1/control.ini"
}

# --- The saver covers the screen, draws a phrase, and a small nudge of the
# pointer leaves it running while a real move ends it.
profile plain 0
xdotool mousemove 500 400
"$exe" --profile-dir "$tmp/plain" /s &
fpid=$!
wait_for 30 covered || fail "no viewable window covers the root"
wait_drawn root 20 || fail "no phrase on the screen within two seconds"
# A second saver on the same display finds the first one's lock in
# $XDG_RUNTIME_DIR and ends at once, leaving the first one running.
"$exe" --profile-dir "$tmp/plain" /s &
spid=$!
if ! wait_for 20 gone $spid; then
  fail "a second saver on the same display kept running"
else
  wait $spid
  src=$?
  [ "$src" = 0 ] || fail "a second saver on the same display ended with status $src"
fi
kill -0 $fpid 2>/dev/null || fail "a second saver ended the first one"
xdotool mousemove 501 400; sleep 0.3   # the first move only takes the anchor
xdotool mousemove 503 400; sleep 0.5   # 2 pixels from it
kill -0 $fpid 2>/dev/null || fail "a 2-pixel move ended the saver"
xdotool mousemove 513 400
if wait_exit 30; then
  [ "$rc" = 0 ] || fail "saver ended with status $rc after a 10-pixel move"
else
  fail "a 10-pixel move did not end the saver"
fi

# --- With the password on, typing it and Return ends the saver.
if [ -x "$scramble" ]; then
  profile locked 1
  { printf '[ScreenSaver]\r\nPassword='; "$scramble" secret; printf '\r\n'; } \
    >>"$tmp/locked/control.ini"
  "$exe" --profile-dir "$tmp/locked" /s &
  fpid=$!
  sleep 0.7
  xdotool key shift; sleep 0.7
  kill -0 $fpid 2>/dev/null || fail "a key ended a password-protected saver at once"
  # A wrong password shows the box and the saver stays; dismissing the box
  # closes the prompt, and the next key asks again.
  xdotool type --delay 30 wrong
  xdotool key Return; sleep 0.7
  kill -0 $fpid 2>/dev/null || fail "a wrong password ended the saver"
  xdotool key Return; sleep 0.5
  kill -0 $fpid 2>/dev/null || fail "dismissing the wrong-password box ended the saver"
  xdotool key shift; sleep 0.7
  xdotool type --delay 30 secret
  xdotool key Return
  if wait_exit 30; then
    [ "$rc" = 0 ] || fail "locked saver ended with status $rc"
  else
    fail "the right password did not end the saver"
  fi
fi

# --- Hack mode: phrases in the window XScreenSaver hands over, and SIGTERM
# ends the program at once.
"$helper" 400 300 >"$tmp/win" &
pids="$pids $!"
wait_for 50 test -s "$tmp/win"
win=$(head -n1 "$tmp/win")
if [ -z "$win" ]; then
  fail "the test window did not come up"
else
  profile hack 0
  XSCREENSAVER_WINDOW=$win "$exe" --profile-dir "$tmp/hack" -root &
  fpid=$!
  wait_drawn "$win" 30 || fail "no phrase in the hack window within three seconds"
  t0=$(now_ms)
  kill -TERM $fpid
  if wait_exit 20; then
    t=$(($(now_ms) - t0))
    echo "hack mode ended ${t} ms after SIGTERM"
    # 200 ms is the promise; the polling above adds up to 100 ms of its own.
    [ $t -le 350 ] || fail "hack mode took ${t} ms to end on SIGTERM"
    # Killed by the signal (128 + 15), as XScreenSaver expects of a hack.
    [ "$rc" = 143 ] || fail "hack mode ended with status $rc on SIGTERM, not by the signal"
  else
    fail "SIGTERM did not end hack mode"
  fi
fi

# --- Hack mode with Clear off draws on the desktop that XScreenSaver kept,
# unless the user's ~/.xscreensaver says grabDesktopImages: False; then on
# black.
# The share of a window's picture that is exactly colour $2.
share_of() {
  shot "$1" &&
    convert "$tmp/shot.png" -fill black +opaque "$2" -fill white -opaque "$2" \
      -colorspace gray -format '%[fx:int(mean*100)]' info: 2>/dev/null
}
mkdir -p "$tmp/desk"
printf '[Screen Saver.Fretmoor]\r\nClear=0\r\n' >"$tmp/desk/control.ini"
for pref in none True off False; do
  mkdir -p "$tmp/home-$pref"
  [ $pref = none ] ||
    printf '# written by the test\nlock:\t\tFalse\ngrabDesktopImages:\t%s\n' $pref \
      >"$tmp/home-$pref/.xscreensaver"
  "$helper" 400 300 0x33cc66 >"$tmp/dwin" &
  dpid=$!
  wait_for 50 test -s "$tmp/dwin"
  dwin=$(head -n1 "$tmp/dwin")
  HOME="$tmp/home-$pref" XSCREENSAVER_WINDOW=$dwin "$exe" --profile-dir "$tmp/desk" -root &
  fpid=$!
  wait_drawn "$dwin" 30 || fail "grabDesktopImages $pref: nothing drawn in the hack window"
  sleep 0.3
  green=$(share_of "$dwin" '#33cc66')
  case $pref in
    none|True) [ "${green:-0}" -ge 50 ] ||
      fail "grabDesktopImages $pref: the desktop covers ${green}% of the window, not most" ;;
    *) [ "${green:-1}" = 0 ] ||
      fail "grabDesktopImages $pref: the desktop shows on ${green}% of the window" ;;
  esac
  kill -TERM $fpid; wait_exit 20
  kill $dpid 2>/dev/null; wait $dpid 2>/dev/null
  rm -f "$tmp/dwin"
done

# --- Configure mode: an ordinary window titled "Fretmoor"; Return is OK,
# which writes the settings.
profile config 0
"$exe" --profile-dir "$tmp/config" /c &
fpid=$!
cwin=$(wait_window --name '^Fretmoor$')
if [ -z "$cwin" ]; then
  fail "configure mode showed no window titled Fretmoor"
else
  sleep 0.3
  # The dialog holds the instance lock: a saver started meanwhile does not
  # lock, and says so.
  timeout 5 "$exe" --profile-dir "$tmp/plain" /s 2>"$tmp/refused"
  src=$?
  [ "$src" = 4 ] || fail "a saver started beside the configuration dialog ended with $src, not 4"
  grep -q "not locking" "$tmp/refused" ||
    fail "a saver started beside the configuration dialog said nothing"
  xdotool windowfocus --sync "$cwin" 2>/dev/null
  xdotool key Return
  if wait_exit 30; then
    # A configure run ends with 1, after OK as after Cancel.
    [ "$rc" = 1 ] || fail "configure mode ended with status $rc"
    grep -q '^FaceName=' "$tmp/config/control.ini" ||
      fail "Return in the configuration dialog did not write the settings"
  else
    fail "Return did not end the configuration dialog"
  fi
fi

[ $status = 0 ] && echo "PASS"
exit $status
