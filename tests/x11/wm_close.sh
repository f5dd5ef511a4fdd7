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

skip() { echo "SKIP: $*"; exit 77; }

[ -x "$exe" ] || skip "no program at $exe"
for t in Xvfb openbox xdotool xwininfo; do
  command -v $t >/dev/null 2>&1 || skip "$t is not installed"
done

tmp=$(mktemp -d)
xpid=
wpid=
fpid=
cleanup() {
  for p in $fpid $wpid $xpid; do kill -9 $p 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" \
  >/dev/null 2>&1 &
xpid=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/display" ] || skip "Xvfb did not start"
DISPLAY=:$(head -n1 "$tmp/display")
export DISPLAY
unset XSCREENSAVER_WINDOW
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
wpid=$!
sleep 0.5

status=0
for try in 1 2 3; do
  mkdir -p "$tmp/p$try"
  "$exe" --profile-dir "$tmp/p$try" /c >/dev/null 2>&1 &
  fpid=$!
  win=
  i=0
  while [ -z "$win" ] && [ $i -lt 50 ]; do
    win=$(xdotool search --onlyvisible --classname fretmoor 2>/dev/null | head -n1)
    sleep 0.1
    i=$((i + 1))
  done
  [ -n "$win" ] || { echo "FAIL: no dialog (try $try)"; exit 1; }
  sleep 0.3
  geo=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    END {print x, y}')
  set -- $geo
  # Inside the dialog, clear of its controls.
  xdotool mousemove $(($1 + 150)) $(($2 + 60))
  sleep 0.3
  xdotool keydown alt click 1 keyup alt
  i=0
  while kill -0 $fpid 2>/dev/null && [ $i -lt 20 ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 $fpid 2>/dev/null; then
    echo "FAIL: the dialog is still open 2 s after the manager's close (try $try)"
    status=1
    kill -9 $fpid
  fi
  wait $fpid 2>/dev/null
  fpid=
  xdotool mousemove 5 5
done
exit $status
