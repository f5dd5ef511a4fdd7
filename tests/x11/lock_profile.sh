#!/bin/sh
# A locked saver whose control.ini is taken away while it runs: made
# unreadable, moved away, a directory put in its place. Each key still wakes
# the prompt, and the password the lock started with still opens it. The
# saver runs as nobody, since root reads a file whatever its mode.
# Usage: lock_profile.sh FRETMOOR SCRAMBLE. Fails when a tool
# is missing.
exe=$1
scramble=$2

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] && [ -x "$scramble" ] || broken "no program at $exe or $scramble"
need Xvfb xdotool setpriv
[ "$(id -u)" = 0 ] || unprivileged "runs the saver as nobody, which needs root"

start_xvfb -screen 0 640x480x24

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
kill -0 $fpid 2>/dev/null || broken "the saver did not start as nobody"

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
  if wait_exit 30; then
    [ "$rc" = 0 ] || fail "the saver ended with status $rc after its password"
  else
    fail "the password the lock started with did not open it"
  fi
fi

[ $status = 0 ] && echo "PASS"
exit $status
