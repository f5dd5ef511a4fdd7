#!/bin/sh
# fretmoor --add-to-xscreensaver on the ~/.xscreensaver that
# xscreensaver-settings 6.06 wrote, then XScreenSaver's own daemon on the
# result, run as an unprivileged user with a home of its own: the daemon
# finds our entry where we put it and runs it, a cycle's SIGTERM ends the
# hack the way the daemon logs as normal, and a file we wrote from nothing
# gets the system's hacks after ours.
# Usage: xscreensaver_list.sh FRETMOOR. Fails when a tool is missing.
exe=$1

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"
fixture=$(cd "$(dirname "$0")/.." && pwd)/e2e/data/xscreensaver-settings-6.06

need Xvfb xscreensaver xscreensaver-command setpriv
[ -x "$exe" ] || broken "no program at $exe"
# The daemon refuses to run as root.
as=
if [ "$(id -u)" = 0 ]; then
  as="setpriv --reuid=65534 --regid=65534 --clear-groups"
  exe=$(runnable_by 65534 "$exe")
fi
chmod 755 "$tmp"
mkdir -p "$tmp/home" "$tmp/profile" "$tmp/run" "$tmp/hacks"
printf '[Screen Saver.Fretmoor]\r\nClear=1\r\n' >"$tmp/profile/control.ini"
# The daemon runs "fretmoor --root" from its PATH: this one is the build's.
cat >"$tmp/hacks/fretmoor" <<END
#!/bin/sh
exec "$exe" --profile-dir "$tmp/profile" "\$@"
END
chmod 755 "$tmp/hacks/fretmoor"
cp "$fixture" "$tmp/home/.xscreensaver"
chmod 640 "$tmp/home/.xscreensaver"
[ -n "$as" ] && chown -R 65534:65534 "$tmp/home" "$tmp/profile" "$tmp/run"
chmod 700 "$tmp/run"
user() { env HOME="$tmp/home" DISPLAY="$dpy" XDG_RUNTIME_DIR="$tmp/run" $as "$@"; }

# --- The edit: one line more, the mode kept, and nothing on a second run.
user "$exe" --add-to-xscreensaver >"$tmp/out" 2>&1 || fail "--add-to-xscreensaver: $(cat "$tmp/out")"
xss=$tmp/home/.xscreensaver
[ "$(grep -c 'fretmoor' "$xss")" = 1 ] || fail "want one fretmoor line in ~/.xscreensaver"
[ "$(diff "$fixture" "$xss" | grep -c '^[<>]')" = 2 ] ||
  fail "more than the blank line after the list changed: $(diff "$fixture" "$xss")"
[ "$(stat -c %a "$xss")" = 640 ] || fail "the file's mode became $(stat -c %a "$xss")"
cp "$xss" "$tmp/edited"
user "$exe" --add-to-xscreensaver >"$tmp/out" 2>&1 || fail "a second --add-to-xscreensaver failed"
grep -q 'already lists fretmoor' "$tmp/out" || fail "a second run said: $(cat "$tmp/out")"
cmp -s "$xss" "$tmp/edited" || fail "a second run changed the file"

# The daemon's settings for the run: our entry alone, by its place in the
# list (every entry before it ends in \n), no splash, fades or lock.
index=$(awk '/^programs:/ { p = 1; next } p && /fretmoor/ { print n; exit } p && /\\n/ { n++ }' "$xss")
daemon_settings() {
  sed -i -e "s/^mode:.*/mode:\t\tone/" -e "s/^selected:.*/selected:\t$1/" \
    -e 's/^splash:.*/splash:\t\tFalse/' -e 's/^fade:.*/fade:\t\tFalse/' \
    -e 's/^unfade:.*/unfade:\t\tFalse/' -e 's/^verbose:.*/verbose:\tTrue/' "$xss"
}
start_xvfb -screen 0 640x480x24
on_cleanup='kill $dpid 2>/dev/null'
start_daemon() {
  user env PATH="$tmp/hacks:$PATH" xscreensaver --no-splash >"$tmp/daemon.log" 2>&1 &
  dpid=$!
  wait_for 50 user xscreensaver-command -time >/dev/null 2>&1 ||
    { cat "$tmp/daemon.log"; broken "the daemon did not come up"; }
}
logged() { grep -q "$1" "$tmp/daemon.log"; }

# --- The daemon runs our entry, and logs its end by a cycle as normal.
daemon_settings "$index"
start_daemon
user xscreensaver-command -activate >/dev/null 2>&1 || fail "xscreensaver-command -activate"
wait_for 50 logged 'forked "fretmoor --root"' || fail "the daemon did not run entry $index, ours"
user xscreensaver-command -cycle >/dev/null 2>&1 || fail "xscreensaver-command -cycle"
wait_for 50 logged '(fretmoor) exited' || fail "the daemon did not see the hack end"
grep '(fretmoor) exited' "$tmp/daemon.log"
logged '(fretmoor) exited normally with SIGTERM' ||
  fail "the daemon does not log the hack's end by SIGTERM as normal"
user xscreensaver-command -exit >/dev/null 2>&1
wait_for 50 gone $dpid || fail "the daemon did not exit"

# --- From no file: our entry alone, and the daemon adds the system's hacks.
rm -f "$xss"
user "$exe" --add-to-xscreensaver >"$tmp/out" 2>&1 || fail "--add-to-xscreensaver on no file"
printf 'programs:\t\\\n\t\t\t\tfretmoor --root\t\t\t    \\n\n' | cmp -s - "$xss" ||
  fail "from no file: $(cat "$xss")"
printf 'mode: one\nselected: 0\nsplash: False\nfade: False\nunfade: False\nverbose: True\n' >>"$xss"
start_daemon
user xscreensaver-command -activate >/dev/null 2>&1 || fail "xscreensaver-command -activate"
wait_for 50 logged 'forked "fretmoor --root"' || fail "the daemon did not run entry 0, ours"
user xscreensaver-command -select 2 >/dev/null 2>&1
wait_for 50 sh -c "grep forked '$tmp/daemon.log' | grep -v 'gl-visual\|fretmoor' | grep -q ." ||
  fail "the daemon has no system hacks after ours"

[ $status = 0 ] && echo "PASS"
exit $status
