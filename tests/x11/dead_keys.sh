#!/bin/sh
# Dead keys in the password field: with the US international layout and a
# UTF-8 locale, c a f dead-acute e types the password "café" (é is 0xE9 in
# the saver's code page), which unlocks.
# Usage: dead_keys.sh FRETMOOR SCRAMBLE. Exits 77 when a tool is missing.
exe=$1
scramble=$2

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] || broken "no program at $exe"
need Xvfb xdotool setxkbmap

start_xvfb -screen 0 800x600x24
unset XSCREENSAVER_WINDOW XMODIFIERS
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
setxkbmap us -variant intl || missing "the international keyboard layout" xkb-data

{ printf '[Screen Saver.Fretmoor]\r\nClear=1\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword='
  "$scramble" "$(printf 'caf\351')"; printf '\r\n'; } >"$tmp/control.ini"
LC_ALL=C.UTF-8 "$exe" --profile-dir "$tmp" /s &
fpid=$!
sleep 1
xdotool key shift
sleep 0.7
gone $fpid && { echo "FAIL: the saver ended before its password"; exit 1; }
xdotool key c a f dead_acute e Return
if ! wait_exit 30; then
  echo "FAIL: c a f dead-acute e did not type the password"
  exit 1
fi
[ $rc = 0 ] || { echo "FAIL: the saver ended with status $rc"; exit 1; }
echo "PASS"
