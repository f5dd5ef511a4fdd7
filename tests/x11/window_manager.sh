#!/bin/sh
# The configuration dialog under real window managers (openbox, icewm): the
# hints they read, one title bar (the dialog's own), its caption dragging
# the window, and a modal dialog that takes the focus whenever its disabled
# owner would get it.
# Usage: window_manager.sh FRETMOOR. Exits 77 when a tool is missing.
exe=$1

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"
fail() { echo "FAIL: $wm: $*"; status=1; }

[ -x "$exe" ] || broken "no program at $exe"
need Xvfb xdotool xprop xwininfo import convert
need openbox icewm
wms="openbox icewm"

export XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp/home"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"

active() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{print $NF}'; }
hex() { printf '0x%x' "$1"; }
# at WINDOW X Y: whether its upper-left corner is at X,Y.
at() { [ "$(corner "$1")" = "$2 $3" ]; }

for wm in $wms; do
  start_xvfb -screen 0 1024x768x24 -br
  $wm >/dev/null 2>&1 &
  wpid=$!
  pids="$pids $wpid"
  sleep 1
  mkdir -p "$tmp/p-$wm"
  printf '[Screen Saver.Fretmoor]\r\nClear=1\r\n' >"$tmp/p-$wm/control.ini"
  "$exe" --profile-dir "$tmp/p-$wm" /c &
  fpid=$!
  win=$(wait_window --name '^Fretmoor$')
  if [ -z "$win" ]; then
    fail "no window titled Fretmoor"
  else
    sleep 0.5
    xprop -id "$win" >"$tmp/props"
    for want in 'WM_CLASS(STRING) = "fretmoor", "Fretmoor"' \
                '_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0' \
                '_NET_WM_NAME(UTF8_STRING) = "Fretmoor"' \
                "_NET_WM_PID(CARDINAL) = $fpid" \
                '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG' \
                'Client accepts input or input focus: True' \
                'Icon (32 x 32)'; do
      grep -qF "$want" "$tmp/props" || fail "no $want"
    done

    # One title bar: nothing of the manager's above or beside the dialog.
    set -- $(corner "$win")
    x=$1 y=$2
    shot root
    above=$(grey_max "$tmp/shot.png" "300x24+$x+$((y - 24))")
    [ "${above:-1}" = 0 ] || fail "something is drawn above the dialog's own caption"

    # Password Protected, then Set Password: a dialog placed from its owner.
    xdotool mousemove $((x + 24)) $((y + 109)) click 1
    sleep 0.3
    xdotool mousemove $((x + 222)) $((y + 109)) click 1
    modal=$(wait_window --name '^Change Password$')
    [ -n "$modal" ] || fail "no Change Password dialog"
    sleep 0.3
    set -- $(corner "$modal")
    offset="$(($1 - x)) $(($2 - y))"
    xdotool key Escape
    sleep 0.3

    # Dragging the classic caption moves the window.
    xdotool mousemove $((x + 120)) $((y + 10)) sleep 0.2 mousedown 1 sleep 0.2 \
      mousemove $((x + 150)) $((y + 40)) sleep 0.1 mousemove $((x + 220)) $((y + 110)) \
      sleep 0.2 mouseup 1
    # The manager moves the window a round trip or two after the release.
    wait_for 20 at "$win" $((x + 100)) $((y + 100))
    set -- $(corner "$win")
    [ "$1" = $((x + 100)) ] && [ "$2" = $((y + 100)) ] ||
      fail "the caption dragged by 100,100 left the window at $1,$2 (from $x,$y)"
    x=$1 y=$2

    # Set Password again: modal over the owner, and placed from where the
    # owner now is.
    xdotool mousemove $((x + 222)) $((y + 109)) click 1
    sleep 0.3
    modal=$(wait_window --name '^Change Password$')
    if [ -z "$modal" ]; then
      fail "no Change Password dialog after the drag"
    else
      sleep 0.5
      set -- $(corner "$modal")
      [ "$(($1 - x)) $(($2 - y))" = "$offset" ] ||
        fail "after the drag the owned dialog stands at $(($1 - x)) $(($2 - y)) from its owner, not $offset"
      xprop -id "$modal" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL ||
        fail "the Change Password dialog is not marked modal"
      xprop -id "$modal" WM_TRANSIENT_FOR | grep -q "$(hex "$win")" ||
        fail "the Change Password dialog is not transient for its owner"
      xprop -id "$win" WM_HINTS | grep -q 'input or input focus: False' ||
        fail "the disabled owner still asks for the focus"
      # A task switcher's activation of the owner lands on the dialog.
      xdotool windowactivate "$win" 2>/dev/null
      sleep 0.5
      a=$(active)
      [ "$a" != "$(hex "$win")" ] || fail "the disabled owner became the active window"
      xdotool key Escape
      sleep 0.3
    fi
  fi
  kill $fpid 2>/dev/null
  wait $fpid 2>/dev/null
  fpid=
  kill $wpid $xpid 2>/dev/null
  wait $wpid $xpid 2>/dev/null
  pids=
done

[ $status = 0 ] && echo "PASS"
exit $status
