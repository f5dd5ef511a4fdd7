#!/bin/sh
# A dense screen and a small preview, on Xvfb. With Xft.dpi 192 loaded by
# xrdb the configuration dialog comes up twice as large on the server as at
# 96 dpi, with the same lines and fills at half the resolution and its text
# drawn at the server's own (not its pixels doubled), and the saver's
# phrases twice as tall. A hack in a window smaller than the screen (the
# settings' preview) draws its phrases as much smaller as the window is, on
# one line; in a window the screen's height they stay as they are.
# Usage: hidpi.sh FRETMOOR TEST_WINDOW.
exe=$1
helper=$2

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] || broken "no program at $exe"
need Xvfb xrdb xdotool xwininfo import convert compare identify

start_xvfb -screen 0 1920x1080x24 -br
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$tmp/p30" "$tmp/p60"
for h in 30 60; do
  printf '[Screen Saver.Fretmoor]\r\nClear=1\r\nFaceName=Liberation Sans\r\nHeight=-%s\r\nRed=255\r\nGreen=255\r\nBlue=255\r\n' \
    $h >"$tmp/p$h/control.ini"
done

dpi() {
  if [ "$1" = 96 ]; then xrdb -remove; else echo "Xft.dpi: $1" | xrdb -nocpp -merge; fi
}

# ink FILE: the box around what is not black, as "W H X Y".
ink() { convert "$1" -format '%@' info: 2>/dev/null | tr 'x+' '  '; }
# differ A B: how many pixels of two pictures of one size differ.
differ() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

# --- The configuration dialog at both resolutions.
for d in 96 192; do
  dpi $d
  "$exe" --profile-dir "$tmp/p30" /c &
  fpid=$!
  cwin=$(wait_window --name '^Fretmoor$')
  [ -n "$cwin" ] || { fail "no configuration dialog at $d dpi"; continue; }
  sleep 0.5
  import -window "$cwin" "$tmp/dialog$d.png" 2>/dev/null || fail "no picture of the dialog at $d dpi"
  kill $fpid; wait $fpid 2>/dev/null; fpid=
done
size96=$(identify -format '%w %h' "$tmp/dialog96.png" 2>/dev/null)
size192=$(identify -format '%w %h' "$tmp/dialog192.png" 2>/dev/null)
set -- $size96
want="$(($1 * 2)) $(($2 * 2))"
[ "$size192" = "$want" ] || fail "the dialog is $size192 at 192 dpi, want $want (twice $size96)"
if [ "$size192" = "$want" ]; then
  all=$(($1 * $2))
  # Sampled down, the dense dialog is the plain one but for its text.
  convert "$tmp/dialog192.png" -sample 50% "$tmp/half.png"
  text=$(differ "$tmp/dialog96.png" "$tmp/half.png")
  echo "sampled down, $text of $all pixels differ from the dialog at 96 dpi"
  [ "${text:-$all}" -lt $((all / 8)) ] || fail "the dialog at 192 dpi is not the one at 96 dpi made larger"
  # Its text is drawn at the server's resolution, not its pixels doubled.
  convert "$tmp/half.png" -sample 200% "$tmp/doubled.png"
  sharp=$(differ "$tmp/dialog192.png" "$tmp/doubled.png")
  echo "$sharp pixels of the dialog at 192 dpi are finer than its pixels doubled"
  [ "${sharp:-0}" -gt 500 ] || fail "the dialog at 192 dpi is its 96-dpi pixels doubled"
fi

# --- The saver's phrase, 30 logical pixels to the em: on a dense screen
# its capitals alone are taller than a whole phrase at 96 dpi.
for d in 96 192; do
  dpi $d
  "$exe" --profile-dir "$tmp/p30" /s &
  fpid=$!
  wait_for 50 covered || fail "the saver did not cover the screen at $d dpi"
  wait_for 30 lit root || fail "no phrase at $d dpi"
  shot root
  tall=$(tallest_band "$tmp/shot.png")
  echo "at $d dpi the phrase is ${tall:-no} pixels tall"
  case $d in
    96) [ "${tall:-99}" -le 30 ] || fail "a phrase at 96 dpi is $tall pixels tall" ;;
    192) [ "${tall:-0}" -ge 40 ] && [ "${tall:-99}" -le 60 ] || fail "a phrase at 192 dpi is $tall pixels tall, want 40 to 60" ;;
  esac
  kill $fpid; wait $fpid 2>/dev/null; fpid=
done
dpi 96

# --- A hack in the preview's 665 x 373, against one as tall as the screen:
# 60 pixels to the em become 60 x 373 / 1080, about 21.
hack_ink() {
  "$helper" "$1" "$2" >"$tmp/win" &
  hpid=$!
  wait_for 50 test -s "$tmp/win"
  win=$(head -n1 "$tmp/win")
  "$exe" --profile-dir "$tmp/p60" -window-id "$win" &
  fpid=$!
  wait_drawn "$win" 30 || fail "no phrase in a $1 x $2 window"
  sleep 0.2
  shot "$win"
  kill -TERM $fpid; wait $fpid 2>/dev/null; fpid=
  kill $hpid; wait $hpid 2>/dev/null
  rm -f "$tmp/win"
  echo "$(tallest_band "$tmp/shot.png") $(ink "$tmp/shot.png")"
}
set -- $(hack_ink 665 373)
echo "in the preview the phrase is $1 pixels tall, its ink $2 x $3 at $4,$5"
[ "${1:-99}" -ge 8 ] && [ "${1:-99}" -le 22 ] || fail "a phrase in the preview is $1 pixels tall, want 8 to 22"
[ $(($4 + ${2:-665})) -lt 665 ] || fail "a phrase in the preview reaches its right edge"
set -- $(hack_ink 1200 1080)
echo "in a window as tall as the screen the phrase is $1 pixels tall"
[ "${1:-0}" -ge 40 ] || fail "a phrase in a window as tall as the screen is $1 pixels tall"

[ $status = 0 ] && echo "PASS"
exit $status
