# Sourced by the end-to-end scripts, with $lib naming this folder: skips and
# failures, a private temporary folder that goes at exit with every process
# the script started, and waits that give up.
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; status=1; }
status=0

# need TOOL...: skips the test unless each is installed.
need() {
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 || skip "$t is not installed"
  done
}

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
