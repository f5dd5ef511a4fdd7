#!/bin/sh
# A locked saver's start under a headless sway of its own, read from its
# Wayland requests: the input inhibitor comes before anything else; with
# "Clear" on no screenshot is ever taken, with it off the screenshot is taken
# while the inhibitor is held, and the outputs are covered after it.
# Usage: lock_first.sh FRETMOOR
exe=$1

lib=$(dirname "$0")/../lib
. "$lib/wayland.sh"

[ -x "$exe" ] || broken "no program at $exe"
need sway setpriv

exe=$(user_runnable "$exe")
user_folders home
on_cleanup='pkill -9 -f -- "--profile-dir $tmp/" 2>/dev/null
  pkill -9 -f -- "sway -c $tmp/sway.conf" 2>/dev/null'

cat >"$tmp/sway.conf" <<'CONF'
xwayland disable
output HEADLESS-1 resolution 640x480 position 0 0
CONF
start_sway

# The line of the first request named $1 in the saver's log, or nothing.
first() { grep -a -n -- "-> .*$1" "$tmp/saver$clear.log" | head -n1 | cut -d: -f1; }

for clear in 1 0; do
  mkdir -p "$tmp/p$clear"
  printf '[Screen Saver.Fretmoor]\r\nClear=%s\r\nPWProtected=1\r\n' $clear >"$tmp/p$clear/control.ini"
  chown -R $uid "$tmp/p$clear"
  chmod 700 "$tmp/p$clear"
  WAYLAND_DEBUG=1 as_user "$exe" --profile-dir "$tmp/p$clear" /s >"$tmp/saver$clear.log" 2>&1 &
  fpid=$!
  covered() { [ -n "$(first get_layer_surface)" ]; }
  wait_for 50 covered || fail "Clear=$clear: no output covered"
  sleep 0.5
  # $fpid is the shell that runs setpriv: the guardian is found by its
  # arguments, and it and its child must end on SIGTERM.
  pkill -TERM -o -f -- "[-]-profile-dir $tmp/p$clear"
  ended() { ! pgrep -f -- "[-]-profile-dir $tmp/p$clear" >/dev/null; }
  wait_for 50 ended || fail "Clear=$clear: the saver did not end on SIGTERM"
  pkill -9 -f -- "[-]-profile-dir $tmp/p$clear"
  wait_for 50 ended
  inhibit=$(first get_inhibitor)
  shot=$(first capture_output)
  cover=$(first get_layer_surface)
  [ -n "$inhibit" ] && [ "$inhibit" -lt "$cover" ] ||
    fail "Clear=$clear: the input inhibitor (request line ${inhibit:-none}) came after the cover ($cover)"
  if [ $clear = 1 ]; then
    [ -z "$shot" ] || fail "Clear=1: a screenshot was taken (request line $shot)"
  else
    [ -n "$shot" ] && [ "$inhibit" -lt "$shot" ] && [ "$shot" -lt "$cover" ] ||
      fail "Clear=0: the inhibitor, the screenshot and the cover came at request lines $inhibit, ${shot:-none}, $cover"
  fi
done

[ $status = 0 ] && echo "PASS"
exit $status
