#!/bin/sh
# Dead keys in the password field: with the US international layout and a
# UTF-8 locale, c a f dead-acute e types the password "café" (é is 0xE9 in
# the saver's code page), which unlocks.
# Usage: dead_keys.sh FRETMOOR SCRAMBLE. Exits 77 when a tool is missing.
exe=$1
scramble=$2

skip() { echo "SKIP: $*"; exit 77; }

[ -x "$exe" ] || skip "no program at $exe"
for t in Xvfb xdotool setxkbmap; do
  command -v $t >/dev/null 2>&1 || skip "$t is not installed"
done

tmp=$(mktemp -d)
xpid=
fpid=
cleanup() {
  for p in $fpid $xpid; do kill -9 $p 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$tmp/display" \
  >/dev/null 2>&1 &
xpid=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/display" ] || skip "Xvfb did not start"
DISPLAY=:$(head -n1 "$tmp/display")
export DISPLAY
unset XSCREENSAVER_WINDOW XMODIFIERS
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
setxkbmap us -variant intl || skip "setxkbmap cannot load the international layout"

{ printf '[Screen Saver.Fretmoor]\r\nClear=1\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword='
  "$scramble" "$(printf 'caf\351')"; printf '\r\n'; } >"$tmp/control.ini"
LC_ALL=C.UTF-8 "$exe" --profile-dir "$tmp" /s &
fpid=$!
sleep 1
xdotool key shift
sleep 0.7
xdotool key c a f dead_acute e Return
n=0
while kill -0 $fpid 2>/dev/null && [ $n -lt 30 ]; do sleep 0.1; n=$((n + 1)); done
if kill -0 $fpid 2>/dev/null; then
  echo "FAIL: c a f dead-acute e did not type the password"
  exit 1
fi
wait $fpid
rc=$?
fpid=
[ $rc = 0 ] || { echo "FAIL: the saver ended with status $rc"; exit 1; }
echo "PASS"
