#!/bin/sh
# The account's password under the guardian on a private Xvfb, checked by
# PAM against files of the test's own (pam_userdb over a file written here,
# pam_exec for a slow module; no account or file under /etc is touched).
# Only that password, in its own letter case, unlocks; the saver's own does
# not; a slow check leaves the screen covered and the phrases coming.
# Usage: account_password.sh FRETMOOR SCRAMBLE
exe=$1
scramble=$2

lib=$(dirname "$0")/../lib
. "$lib/x11.sh"

[ -x "$exe" ] && [ -x "$scramble" ] || broken "no program at $exe or $scramble"
need Xvfb xdotool xwininfo import convert pkill
[ -x /usr/bin/python3 ] || missing /usr/bin/python3 python3

start_xvfb -screen 0 640x480x24 -br

user=$(id -un)
pass='Grüße€7'
# Debian's own Python: its dbm.ndbm writes the Berkeley DB file pam_userdb
# reads.
/usr/bin/python3 -c 'import dbm.ndbm, sys
d = dbm.ndbm.open(sys.argv[1], "c", 0o600); d[sys.argv[2]] = sys.argv[3]; d.close()' \
  "$tmp/users" "$user" "$pass" || broken "cannot write the user file"
for conf in quick slow; do
  mkdir -p "$tmp/$conf"
  {
    [ $conf = slow ] && echo "auth required pam_exec.so quiet /bin/sleep 5"
    echo "auth required pam_userdb.so crypt=none db=$tmp/users"
    echo "account required pam_permit.so"
  } >"$tmp/$conf/fretmoor"
done
chmod 700 "$tmp"

# profile KEYS: control.ini with these keys; the saver's own password is
# set as well, and must not unlock.
mkdir -p "$tmp/profile"
profile() {
  {
    printf '[Screen Saver.Fretmoor]\r\nClear=1\r\n%s' "$1"
    printf '[ScreenSaver]\r\nPassword='
    "$scramble" secret
    printf '\r\n'
  } >"$tmp/profile/control.ini"
}

# try TEXT: wakes the saver and answers its prompt.
try() {
  xdotool key shift
  sleep 1
  xdotool type --delay 40 "$1"
  xdotool key Return
}

running() { kill -0 $fpid 2>/dev/null; }
# refusals: how many tries the check has refused so far, from the log.
refusals() { grep -c "password was refused" "$tmp/log1"; }
at_least() { [ "$(refusals)" -ge "$1" ]; }

# --- Turned on by the key, with "PWProtected" absent. Wrong tries wait
# longer from the third on, so there are three: the right password in
# another letter case, the saver's own, and the saver's own again after a
# crash.
profile 'AccountPassword=1\r\n'
FRETMOOR_TEST_PAM_CONFDIR=$tmp/quick "$exe" --profile-dir "$tmp/profile" /s 2>"$tmp/log1" &
fpid=$!
wait_for 30 covered || fail "no viewable window covers the root"
# The saver draws once it is running, and only then takes the keys at once.
wait_drawn root 50 || fail "no phrase on the screen"
n=0
for wrong in 'grüße€7' 'secret' 'restart'; do
  if [ "$wrong" = restart ]; then
    # The key is frozen at the lock's start: a file that turns it off, read
    # by a saver started again after a crash, changes nothing.
    profile 'PWProtected=1\r\n'
    pkill -9 -P $fpid
    sleep 2
    wrong=secret
  fi
  try "$wrong"
  n=$((n + 1))
  wait_for 100 at_least $n || fail "'$wrong' was not refused"
  sleep 0.3
  running || { fail "'$wrong' unlocked"; break; }
  covered || fail "the screen was uncovered after '$wrong'"
  xdotool key Return  # dismisses the wrong-password box
  sleep 0.3
done
if running; then
  try "$pass"
  # Three wrong tries make this one wait two seconds.
  if wait_exit 80; then
    [ "$rc" = 0 ] || fail "the saver ended with status $rc after the account's password"
  else
    fail "the account's password did not unlock"
  fi
fi

# --- Turned on for one run by the option; the slow module holds up nothing.
profile 'PWProtected=0\r\n'
FRETMOOR_TEST_PAM_CONFDIR=$tmp/slow "$exe" --account-password --profile-dir "$tmp/profile" /s \
  2>"$tmp/log2" &
fpid=$!
wait_for 30 covered || fail "no viewable window covers the root"
# The saver draws once it is running, and only then takes the keys at once.
wait_drawn root 50 || fail "no phrase on the screen"
try "$pass"
t0=$(now_ms)
sleep 0.5
import -window root "$tmp/a.png" 2>/dev/null
sleep 1.5
import -window root "$tmp/b.png" 2>/dev/null
running || fail "the slow check ended the saver at once"
covered || fail "the screen was uncovered while the slow check ran"
[ "$(md5sum <"$tmp/a.png")" != "$(md5sum <"$tmp/b.png")" ] ||
  fail "no phrase came while the slow check ran"
if wait_exit 100; then
  [ "$rc" = 0 ] || fail "the saver ended with status $rc after the slow check"
  [ $(($(now_ms) - t0)) -ge 4000 ] || fail "the slow module was not waited for"
else
  fail "the slow check's verdict did not unlock"
fi

[ $status = 0 ] && echo "PASS"
[ $status = 0 ] || cat "$tmp/log1" "$tmp/log2"
exit $status
