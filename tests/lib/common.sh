# Sourced by the end-to-end scripts, with $lib naming this folder: what is
# needed, failures, a private temporary folder that goes at exit with every process
# the script started, and waits that give up.
. "$lib/need.sh"
fail() { echo "FAIL: $*"; status=1; }
status=0

tmp=$(mktemp -d)
fpid=          # the program under test
pids=          # everything else started, ended at exit
on_cleanup=    # a command of the script's own, run first at exit
cleanup() {
  [ -z "$on_cleanup" ] || eval "$on_cleanup"
  for p in $fpid $pids; do kill -9 $p 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# runnable_by UID FILE: prints a path to FILE that UID may run. A checkout
# under a private folder (mktemp -d makes them 0700) is out of another user's
# reach, so the file is copied into the test's own folder then.
runnable_by() {
  if setpriv --reuid="$1" --regid="$1" --clear-groups test -x "$2" 2>/dev/null; then
    echo "$2"
    return
  fi
  mkdir -p "$tmp/bin"
  chmod 755 "$tmp" "$tmp/bin"
  cp "$2" "$tmp/bin/" && chmod 755 "$tmp/bin/$(basename "$2")"
  echo "$tmp/bin/$(basename "$2")"
}

# tallest_band FILE: the height of the tallest run of rows that hold
# something not black: a line of text, not the specks around it.
tallest_band() {
  _h=$(identify -format '%h' "$1" 2>/dev/null) || return 1
  convert "$1" -colorspace gray -scale "1x$_h!" -depth 16 txt:- 2>/dev/null |
    awk 'NR > 1 && match($0, /#[0-9A-Fa-f]+/) {
           run = substr($0, RSTART, RLENGTH) ~ /^#0+$/ ? 0 : run + 1
           if (run > best) best = run
         }
         END { print best + 0 }'
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_for TENTHS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds; false when it has not after TENTHS tries.
wait_for() {
  _tries=$1
  shift
  while [ "$_tries" -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    _tries=$((_tries - 1))
  done
  return 1
}

gone() { ! kill -0 "$1" 2>/dev/null; }

# wait_exit TENTHS: waits for the program ($fpid) to end; sets rc to its
# status (or "timeout") and clears fpid once it has ended.
wait_exit() {
  if ! wait_for "$1" gone "$fpid"; then
    rc=timeout
    return 1
  fi
  wait "$fpid"
  rc=$?
  fpid=
  return 0
}
