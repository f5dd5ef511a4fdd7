#!/bin/sh
# A close by the window manager's click closes the configuration dialog at
# once, with no pointer motion after the click: the close request arrives
# among other events in one burst (the click's crossing and focus events),
# and none may wait unread while the program sleeps. The dialog draws its
# own caption and asks the manager for no title bar, so the click is
# openbox's Alt+click bound to its Close action, which sends the same
# request as its close button.
# Usage: wm_close.sh FRETMOOR. Exits 77 when a tool is missing.
exe=$1

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] || broken "no program at $exe"
need Xvfb openbox xdotool xwininfo

start_xvfb -screen 0 1024x768x24
mkdir -p "$tmp/config/openbox"
cat >"$tmp/config/openbox/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <mouse>
    <context name="Client">
      <mousebind button="A-Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
</openbox_config>
XML
XDG_CONFIG_HOME="$tmp/config" openbox >/dev/null 2>&1 &
pids="$pids $!"
sleep 0.5

for try in 1 2 3; do
  mkdir -p "$tmp/p$try"
  "$exe" --profile-dir "$tmp/p$try" /c >/dev/null 2>&1 &
  fpid=$!
  win=$(wait_window --onlyvisible --classname fretmoor)
  [ -n "$win" ] || { echo "FAIL: no dialog (try $try)"; exit 1; }
  sleep 0.3
  set -- $(corner "$win")
  # Inside the dialog, clear of its controls.
  xdotool mousemove $(($1 + 150)) $(($2 + 60))
  sleep 0.3
  xdotool keydown alt click 1 keyup alt
  if ! wait_for 20 gone $fpid; then
    fail "the dialog is still open 2 s after the manager's close (try $try)"
    kill -9 $fpid
  fi
  wait $fpid 2>/dev/null
  fpid=
  xdotool mousemove 5 5
done
exit $status
