#!/bin/sh
# A locked saver whose control.ini is taken away while it runs: made
# unreadable, moved away, a directory put in its place. Each key still wakes
# the prompt, and the password the lock started with still opens it. The
# saver runs as nobody, since root reads a file whatever its mode.
# Usage: lock_profile.sh FRETMOOR SCRAMBLE. Exits 77 (skipped) when a tool
# is missing.
exe=$1
scramble=$2

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; status=1; }

[ -x "$exe" ] && [ -x "$scramble" ] || skip "no program at $exe or $scramble"
for t in Xvfb xdotool setpriv; do
  command -v $t >/dev/null 2>&1 || skip "$t is not installed"
done
[ "$(id -u)" = 0 ] || skip "runs the saver as nobody, which needs root"

tmp=$(mktemp -d)
xpid=
fpid=
cleanup() {
  for p in $fpid $xpid; do kill -9 $p 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset \
  3>"$tmp/display" >/dev/null 2>&1 &
xpid=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/display" ] || skip "Xvfb did not start"
DISPLAY=:$(head -n1 "$tmp/display")
export DISPLAY
status=0

# nobody's own folders, private, under a temporary folder it may pass.
home=$tmp/home
ini=$home/profile/control.ini
mkdir -p "$home/profile" "$home/run"
{
  printf '[Screen Saver.Fretmoor]\r\nClear=1\r\nPWProtected=1\r\n'
  printf '[ScreenSaver]\r\nPassword='
  "$scramble" secret
  printf '\r\n'
} >"$ini"
chown -R 65534:65534 "$home"
chmod 700 "$home" "$home/profile" "$home/run"
chmod 600 "$ini"
chmod 711 "$tmp"

XDG_RUNTIME_DIR=$home/run setpriv --reuid=65534 --regid=65534 --clear-groups \
  "$exe" --profile-dir "$home/profile" /s &
fpid=$!
sleep 0.7
kill -0 $fpid 2>/dev/null || skip "the saver did not start as nobody"

for attack in unreadable moved directory; do
  case $attack in
    unreadable) chmod 000 "$ini" ;;
    moved) chmod 600 "$ini" && mv "$ini" "$ini.away" ;;
    directory) mkdir "$ini" ;;
  esac
  xdotool key shift
  sleep 0.7
  if ! kill -0 $fpid 2>/dev/null; then
    wait $fpid
    fail "a key ended the saver (status $?) once control.ini was $attack"
    fpid=
    break
  fi
  # Escape closes the prompt and the saver runs on; the last one stays open.
  if [ $attack != directory ]; then
    xdotool key Escape
    sleep 0.4
  fi
done

if [ -n "$fpid" ]; then
  xdotool type --delay 30 secret
  xdotool key Return
  n=0
  while kill -0 $fpid 2>/dev/null && [ $n -lt 30 ]; do sleep 0.1; n=$((n + 1)); done
  if kill -0 $fpid 2>/dev/null; then
    fail "the password the lock started with did not open it"
  else
    wait $fpid
    rc=$?
    fpid=
    [ "$rc" = 0 ] || fail "the saver ended with status $rc after its password"
  fi
fi

[ $status = 0 ] && echo "PASS"
exit $status
