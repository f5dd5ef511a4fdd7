#!/bin/sh
# XScreenSaver's own daemon, run as an unprivileged user with a home of its
# own, on a display with two screens: it starts one hack a screen, and both
# must keep running and drawing rather than ending and being started again.
# Usage: xscreensaver_screens.sh FRETMOOR. Exits 77 when a tool is missing.
exe=$1

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] || broken "no program at $exe"
need Xvfb xscreensaver xscreensaver-command import convert
# The daemon refuses to run as root.
as=
if [ "$(id -u)" = 0 ]; then
  need setpriv
  as="setpriv --reuid=65534 --regid=65534 --clear-groups"
  exe=$(runnable_by 65534 "$exe")
fi

chmod 755 "$tmp"
# The daemon ends its hacks when it is asked to end.
on_cleanup='kill $dpid 2>/dev/null'
start_xvfb -screen 0 800x600x24 -screen 1 800x600x24 -br

# Each start of a hack leaves a line behind.
mkdir -p "$tmp/home" "$tmp/profile" "$tmp/run"
printf '[Screen Saver.Fretmoor]\r\nClear=1\r\n' >"$tmp/profile/control.ini"
cat >"$tmp/hack" <<END
#!/bin/sh
echo "\$\$ \$DISPLAY" >>"$tmp/starts"
exec "$exe" --profile-dir "$tmp/profile" "\$@"
END
chmod 755 "$tmp/hack"
cat >"$tmp/home/.xscreensaver" <<END
mode:		one
selected:	0
splash:		False
fade:		False
unfade:		False
lock:		False
programs:	$tmp/hack --root \\n
END
[ -n "$as" ] && chown -R 65534:65534 "$tmp/home" "$tmp/profile" "$tmp/run" "$tmp"
chmod 700 "$tmp/run"

env DISPLAY=$dpy HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" $as \
  xscreensaver --no-splash >"$tmp/daemon.log" 2>&1 &
dpid=$!
i=0
until env DISPLAY=$dpy HOME="$tmp/home" $as xscreensaver-command -time >/dev/null 2>&1; do
  i=$((i + 1))
  [ $i -lt 50 ] || { cat "$tmp/daemon.log"; echo "FAIL: the daemon did not come up"; exit 1; }
  sleep 0.1
done
env DISPLAY=$dpy HOME="$tmp/home" $as xscreensaver-command -activate >/dev/null 2>&1 ||
  fail "xscreensaver-command -activate"
sleep 3

starts=$(wc -l <"$tmp/starts" 2>/dev/null || echo 0)
echo "the daemon started the hack $starts times in three seconds"
[ "$starts" -ge 2 ] || fail "want a start on each screen, got $starts"
for s in 0 1; do
  pid=$(awk -v d="$dpy.$s" '$2 == d { p = $1 } END { print p }' "$tmp/starts")
  if [ -z "$pid" ]; then
    fail "no hack was started on screen $s"
  elif ! kill -0 "$pid" 2>/dev/null; then
    fail "the hack on screen $s has ended"
  fi
  # The hack's window, not XScreenSaver's own black, shows a phrase.
  (DISPLAY=$dpy.$s; lit root) || fail "nothing drawn on screen $s"
done

[ $status = 0 ] && echo "PASS"
exit $status
