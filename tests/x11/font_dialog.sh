#!/bin/sh
# The Font dialog under openbox on Xvfb, driven by keys and the mouse and
# read from screenshots: it opens at the same place every time, never in the
# screen's corner; typing a size selects and shows the size it begins, and
# none when none does; a double click in the Size field selects its word, so
# that typing replaces it; and a face in control.ini that is not installed
# opens on the face fontconfig's match gives, which OK then keeps.
# Usage: font_dialog.sh FRETMOOR.
exe=$1

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] || broken "no program at $exe"
need Xvfb openbox xdotool xwininfo xprop import convert fc-match

export XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp/home"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
start_xvfb -screen 0 1024x768x24
start_openbox

mkdir -p "$tmp/p"
printf '[Screen Saver.Fretmoor]\r\nFaceName=No Such Face\r\n' >"$tmp/p/control.ini"
matched=$(fc-match -f '%{family[0]}' 'No Such Face:scalable=true')

# font: opens the Font dialog from the configuration dialog, into $font.
font() {
  wait_active "$config" || return 1
  xdotool key alt+f
  font=$(wait_window --onlyvisible --name '^Font$')
  [ -n "$font" ] && wait_active "$font"
}
# size_marks: the highlight's pixels in the Size list, from a screenshot;
# the list lies between 67% and 82% across the dialog and 20% and 52% down.
size_marks() {
  sleep 0.3
  shot "$font"
  set -- $(size_of "$font")
  convert "$tmp/shot.png" -crop $(($1 * 15 / 100))x$(($2 * 32 / 100))+$(($1 * 67 / 100))+$(($2 * 20 / 100)) \
    +repage -fill black +opaque '#000080' -fill white -opaque '#000080' \
    -format '%[fx:round(mean*w*h)]' info:
}

"$exe" --profile-dir "$tmp/p" /c >/dev/null 2>&1 &
fpid=$!
config=$(wait_window --onlyvisible --name '^Fretmoor$')
[ -n "$config" ] || broken "no configuration dialog"

# Twelve opens, each where the first was.
first=
for try in $(seq 12); do
  font || { fail "no Font dialog (open $try)"; break; }
  sleep 0.3
  at=$(corner "$font")
  [ -n "$first" ] || first=$at
  [ "$at" != "0 0" ] || fail "the Font dialog opened at 0,0 (open $try)"
  [ "$at" = "$first" ] || fail "the Font dialog opened at $at, not $first (open $try)"
  xdotool key Escape
  wait_for 20 hidden "$font" || fail "Escape left the Font dialog open"
done

if font; then
  # Typed sizes: 4 selects 48, out of sight until the list scrolls to it;
  # 40 begins no size; 7 selects 72, the last.
  xdotool key alt+s 4
  [ "$(size_marks)" -gt 100 ] || fail "typing 4 shows no selected size"
  xdotool key 0
  [ "$(size_marks)" = 0 ] || fail "40 begins no size, but the list shows one selected"
  xdotool key BackSpace BackSpace 7
  [ "$(size_marks)" -gt 100 ] || fail "typing 7 shows no selected size"
  # 23, then a double click on it: 40 replaces it.
  xdotool key alt+s 2 3
  set -- $(corner "$font")
  x=$1 y=$2
  set -- $(size_of "$font")
  xdotool mousemove $((x + $1 * 70 / 100)) $((y + $2 * 19 / 100)) click --repeat 2 --delay 80 1
  sleep 0.3
  xdotool key 4 0
  [ "$(size_marks)" = 0 ] || fail "the size after the double click is not 40 alone"
  xdotool key Return
  wait_for 20 hidden "$font" || fail "OK left the Font dialog open"
  # OK, a fifth across the dialog and most of the way down.
  if wait_active "$config"; then
    set -- $(corner "$config")
    x=$1 y=$2
    set -- $(size_of "$config")
    xdotool mousemove $((x + $1 * 21 / 100)) $((y + $2 * 85 / 100)) click 1
  fi
fi
wait_for 50 gone $fpid || fail "OK left the configuration dialog open"
grep -q "^Height=65483" "$tmp/p/control.ini" ||
  fail "the size kept is not 40 points: $(grep ^Height "$tmp/p/control.ini")"
grep -q "^FaceName=$matched" "$tmp/p/control.ini" ||
  fail "the face kept is not fontconfig's match $matched: $(grep ^FaceName "$tmp/p/control.ini")"

[ $status = 0 ] && echo "PASS"
exit $status
