#!/bin/sh
# The Font dialog's Color list under a window manager (openbox, when
# installed): it drops as an unmanaged window of our own below the field and
# past the dialog's edge, shows its swatches and highlight, a click on an
# item picks it (the sample turns that colour) and a click on the desktop
# closes it, the dialog staying.
# Usage: combo_list.sh FRETMOOR. Exits 77 when a tool is missing.
exe=$1

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] || broken "no program at $exe"
need Xvfb xdotool xwininfo import convert

export XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp/home"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
start_xvfb -screen 0 1024x768x24
if command -v openbox >/dev/null 2>&1; then
  openbox >/dev/null 2>&1 &
  pids="$pids $!"
  sleep 1
fi

# geometry WINDOW: "X Y W H" on the root.
geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x = $NF}
    /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF}
    END {print x, y, w, h}'
}
# popup: the viewable override-redirect child of the root, the dropped list
# (openbox keeps a 1 x 1 one of its own off the screen).
popup() {
  xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}' | while read -r id; do
    xwininfo -id "$id" 2>/dev/null >"$tmp/info"
    grep -q 'Override Redirect State: yes' "$tmp/info" && grep -q IsViewable "$tmp/info" &&
      awk '/Width:/ {w = $NF} END {exit !(w > 10)}' "$tmp/info" && echo "$id"
  done | head -n1
}
dropped() { [ -n "$(popup)" ]; }
closed() { [ -z "$(popup)" ]; }
# count FILE COLOUR [CROP]: how many pixels of the picture have that colour.
count() {
  convert "$1" ${3:+-crop "$3" +repage} txt:- 2>/dev/null | grep -ci "$2"
}

mkdir -p "$tmp/p"
printf '[Screen Saver.Fretmoor]\r\nClear=1\r\n' >"$tmp/p/control.ini"
"$exe" --profile-dir "$tmp/p" /c &
fpid=$!
win=$(wait_window --name '^Fretmoor$')
[ -n "$win" ] || { fail "no window titled Fretmoor"; exit 1; }
sleep 0.5
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key alt+f
font=$(wait_window --name '^Font$')
[ -n "$font" ] || { fail "no Font dialog"; exit 1; }
sleep 0.5
set -- $(geometry "$font")
fx=$1 fy=$2 fw=$3 fh=$4

# Alt+C takes the focus to the list, F4 drops it.
xdotool key alt+c sleep 0.2 key F4
wait_for 30 dropped || fail "F4 dropped no list"
id=$(popup)
set -- $(geometry "$id")
px=$1 py=$2 pw=$3 ph=$4
[ $px -gt $fx ] && [ $px -lt $((fx + 30)) ] || fail "the list's left $px is not the field's (dialog at $fx)"
[ $((py + ph)) -gt $((fy + fh)) ] || fail "the list does not reach past the dialog's bottom"
shot root
cp "$tmp/shot.png" "${FM_SHOTS:-$tmp}/combo-dropped.png" 2>/dev/null
list="${pw}x${ph}+${px}+${py}"
[ "$(count "$tmp/shot.png" '#FF0000' "$list")" -gt 20 ] || fail "no red swatch in the list"
[ "$(count "$tmp/shot.png" '#000080' "$list")" -gt 200 ] || fail "no highlight in the list"
xdotool key Escape
wait_for 30 closed || fail "Escape left the list down"
sleep 0.3
[ -n "$(xdotool search --name '^Font$' 2>/dev/null)" ] || fail "Escape on the list closed the Font dialog"

# The sample's part of the dialog, as fractions of it.
sample="$((fw * 45 / 100))x$((fh * 20 / 100))+$((fx + fw * 40 / 100))+$((fy + fh * 58 / 100))"
shot root
[ "$(count "$tmp/shot.png" '#FF0000' "$sample")" = 0 ] || fail "the sample is red already"

# A click on the field drops the list; R highlights Red, a click on it picks.
xdotool mousemove $((px + 10)) $((py - 6)) click 1
wait_for 30 dropped || fail "a click on the field dropped no list"
xdotool type r
sleep 0.3
shot root
row=$(convert "$tmp/shot.png" -crop "$list" +repage txt:- 2>/dev/null |
  awk -F'[,:]' 'tolower($0) ~ /#000080/ {print $2; exit}')
[ -n "$row" ] || fail "no highlighted row after R"
xdotool mousemove $((px + pw / 2 - 10)) $((py + ${row:-0} + 4)) click 1
wait_for 30 closed || fail "the click on an item left the list down"
sleep 0.5
shot root
cp "$tmp/shot.png" "${FM_SHOTS:-$tmp}/combo-picked.png" 2>/dev/null
[ "$(count "$tmp/shot.png" '#FF0000' "$sample")" -gt 10 ] || fail "the picked Red did not reach the sample"

# A click on the desktop, outside every window of ours, closes the list.
xdotool mousemove $((px + 10)) $((py - 6)) click 1
wait_for 30 dropped || fail "the second click on the field dropped no list"
xdotool mousemove 1010 750 click 1
wait_for 30 closed || fail "a click on the desktop left the list down"
[ -n "$(xdotool search --name '^Font$' 2>/dev/null)" ] || fail "the click outside closed the Font dialog"
shot root
[ "$(count "$tmp/shot.png" '#FF0000' "$sample")" -gt 10 ] || fail "the click outside changed the pick"

[ $status = 0 ] && echo "PASS"
exit $status
