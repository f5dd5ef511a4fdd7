# Sourced by the X11 end-to-end scripts, with $lib naming this folder: a
# private Xvfb, and what the screen shows.
. "$lib/common.sh"

# start_xvfb ARG...: a new Xvfb with the given screens (and -br for a black
# root) as $DISPLAY, its number also in $dpy; skips when it does not start.
start_xvfb() {
  rm -f "$tmp/display"
  Xvfb -displayfd 3 -nolisten tcp -noreset "$@" 3>"$tmp/display" >/dev/null 2>&1 &
  xpid=$!
  pids="$pids $xpid"
  wait_for 100 test -s "$tmp/display" || broken "Xvfb did not start"
  dpy=:$(head -n1 "$tmp/display")
  DISPLAY=$dpy
  export DISPLAY
  unset XSCREENSAVER_WINDOW
}

# shot WINDOW: its picture in $tmp/shot.png.
shot() { import -window "$1" "$tmp/shot.png" 2>/dev/null; }

# grey_max FILE [WxH+X+Y]: the highest grey level of a picture, or of a part
# of it; 0 when all black.
grey_max() {
  convert "$1" ${2:+-crop "$2" +repage} -colorspace gray -format '%[max]' info: 2>/dev/null |
    cut -d. -f1
}

# lit WINDOW: whether its picture shows something other than black.
lit() {
  shot "$1" || return 1
  _b=$(grey_max "$tmp/shot.png")
  [ -n "$_b" ] && [ "$_b" -gt 0 ]
}

# wait_drawn WINDOW TENTHS: waits for the window to show something.
wait_drawn() { wait_for "$2" lit "$1"; }

# wait_window SEARCH...: the first window xdotool's search finds within five
# seconds, or nothing.
wait_window() {
  _found=
  _tries=50
  while [ -z "$_found" ] && [ $_tries -gt 0 ]; do
    sleep 0.1
    _found=$(xdotool search "$@" 2>/dev/null | head -n1)
    _tries=$((_tries - 1))
  done
  echo "$_found"
}

# corner WINDOW: its upper-left corner on the root, as "X Y".
corner() {
  xwininfo -id "$1" 2>/dev/null |
    awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}'
}

# tree: xwininfo's tree of the root, then of each window in the Composite
# overlay, which the root's leaves out.
tree() {
  xwininfo -root -tree 2>/dev/null
  /usr/bin/python3 "$lib/overlay.py" 2>/dev/null | while read -r _id; do
    xwininfo -id "$_id" -tree 2>/dev/null
  done
}

# covered: whether a viewable window covers the whole root of $DISPLAY, as
# the locked saver's does (on the root, or in the overlay).
covered() {
  _whole=$(xwininfo -root 2>/dev/null | awk '/Width:/ {w = $NF} /Height:/ {h = $NF}
    END {print w "x" h "+0+0"}')
  { xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}'
    /usr/bin/python3 "$lib/overlay.py" 2>/dev/null; } |
    while read -r _id; do
      xwininfo -id "$_id" 2>/dev/null | grep -q IsViewable &&
        xwininfo -id "$_id" 2>/dev/null | grep -q -- "-geometry $_whole\$" && echo "$_id"
    done | grep -q .
}

# start_openbox: openbox on $DISPLAY, once it has taken the screen.
start_openbox() {
  openbox >/dev/null 2>&1 &
  pids="$pids $!"
  wait_for 50 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
}

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
hidden() { ! viewable "$1"; }

# wait_active WINDOW: waits up to five seconds for the manager to make it
# the active window.
wait_active() {
  _want=$(printf '0x%x' "$1")
  wait_for 50 sh -c "xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | grep -q '$_want\$'"
}

# size_of WINDOW: its width and height, as "W H".
size_of() {
  xwininfo -id "$1" 2>/dev/null | awk '/Width:/ {w = $NF} /Height:/ {h = $NF} END {print w, h}'
}
