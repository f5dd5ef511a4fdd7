#!/bin/sh
# The built program under a headless weston of its own, a compositor with
# xdg-shell but neither the layer shell, the input inhibitor nor the session
# lock: the configuration dialog shows as a toplevel, a password-protected
# saver refuses to start (status 4) rather than claim a lock, and an
# unprotected one says it has nothing to cover the screen with. Headless
# weston has no input devices, so the dialog is only looked at.
# Usage: weston.sh FRETMOOR TEST_CLIENT SCRAMBLE
# Fails when a tool it drives is missing, naming its package.
exe=$1
client=$2
scramble=$3

lib=$(dirname "$0")/../lib
. "$lib/wayland.sh"

[ -x "$exe" ] || broken "no program at $exe"
need weston weston-screenshooter convert setpriv

exe=$(user_runnable "$exe")
user_folders home shots
# The panel and the window animations would only get in the pictures' way.
cat >"$tmp/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
panel-position=none
animation=none
startup-animation=none
INI
chmod 644 "$tmp/weston.ini"
export XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp/home"
unset DISPLAY WAYLAND_DISPLAY
# weston runs under setpriv in a subshell, whose own id is all $! gives:
# it is found by its command line at the end.
on_cleanup='pkill -9 -f -- "weston .*--config=$tmp/weston.ini" 2>/dev/null'
# --debug lets weston-screenshooter take pictures.
as_user weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
  --socket=wayland-fm --config="$tmp/weston.ini" --debug >"$tmp/weston.log" 2>&1 &
pids="$pids $!"
up() { [ -S "$tmp/run/wayland-fm" ]; }
wait_for 50 up || { cat "$tmp/weston.log"; broken "weston did not start"; }
export WAYLAND_DISPLAY=wayland-fm

# "SAME LIT": pixels of colour $1 and pixels not black.
count() {
  rm -f "$tmp/shots/"*.png
  (cd "$tmp/shots" && as_user weston-screenshooter) >/dev/null 2>&1 || return 1
  convert "$tmp/shots/"*.png -alpha off "$tmp/shot.ppm" 2>/dev/null &&
    "$client" count "$tmp/shot.ppm" "$1"
}

profile() {
  mkdir -p "$tmp/$1"
  printf '[Screen Saver.Fretmoor]\r\nClear=1\r\nPWProtected=%s\r\n' "$2" >"$tmp/$1/control.ini"
  chown -R $uid "$tmp/$1"
  chmod 700 "$tmp/$1"
}

start_saver() {
  as_user "$exe" --profile-dir "$tmp/$1" "$2" >"$tmp/saver.log" 2>&1 &
  fpid=$!
}

# --- Configure mode: the dialog's grey face shows, drawn by us (weston's
# renderer takes the unused byte of each pixel for alpha).
profile config 0
start_saver config /c
dialog() { [ "$(count c0c0c0 | cut -d' ' -f1)" -gt 5000 ]; }
wait_for 50 dialog || fail "configure mode shows no dialog ($(count c0c0c0))"
kill -0 $fpid 2>/dev/null || fail "configure mode ended by itself"
# Run under setpriv in a subshell: the program itself is found by its
# command line.
kill $(pgrep -f -- "--profile-dir $tmp/config") 2>/dev/null
wait_exit 100 || fail "configure mode did not end when told to"

# --- No lock to take: a password-protected saver refuses, and says why.
if [ -x "$scramble" ]; then
  profile locked 1
  { printf '[ScreenSaver]\r\nPassword='; "$scramble" secret; printf '\r\n'; } \
    >>"$tmp/locked/control.ini"
  start_saver locked /s
  if wait_exit 100; then
    [ "$rc" = 4 ] || fail "a saver that could not lock ended with status $rc, not 4"
    grep -q "not starting a password-protected saver" "$tmp/saver.log" ||
      fail "the refused lock said nothing"
  else
    fail "a password-protected saver started with no lock to take"
  fi
fi

# --- Unprotected, nothing covers the outputs: it ends at once and says so.
profile plain 0
start_saver plain /s
if wait_exit 100; then
  [ "$rc" = 1 ] || fail "a saver with nothing to cover the screen ended with status $rc, not 1"
  grep -q "no layer shell" "$tmp/saver.log" || fail "the saver did not say what it lacks"
else
  fail "a saver ran with nothing to cover the screen"
fi

[ $status = 0 ] && echo "PASS"
exit $status
