# Sourced by the Wayland end-to-end scripts, with $lib naming this folder:
# a compositor of the test's own, run as nobody when the test runs as root
# (sway's seat and the saver's privacy checks want an ordinary user).
. "$lib/common.sh"

# $uid is the user everything runs as; as_user COMMAND... runs as $uid;
# user_runnable FILE prints a path to FILE that $uid may run.
if [ "$(id -u)" = 0 ]; then
  uid=65534
  as_user() { setpriv --reuid=$uid --regid=$uid --clear-groups "$@"; }
  user_runnable() { runnable_by $uid "$1"; }
else
  uid=$(id -u)
  as_user() { "$@"; }
  user_runnable() { echo "$1"; }
fi

# user_folders NAME...: the test's folder open to $uid, a private runtime
# folder and the named folders inside it, all $uid's.
user_folders() {
  chmod 755 "$tmp"
  mkdir -m 0700 "$tmp/run"
  chown $uid "$tmp/run"
  for _d in "$@"; do
    mkdir "$tmp/$_d"
    chown $uid "$tmp/$_d"
  done
}

# start_sway: a headless sway as $uid, configured by $tmp/sway.conf; sets
# WAYLAND_DISPLAY and SWAYSOCK once both its sockets are there.
start_sway() {
  export XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp/home"
  unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    as_user sway -c "$tmp/sway.conf" >"$tmp/sway.log" 2>&1 &
  pids="$pids $!"
  _i=0
  while [ $_i -lt 50 ]; do
    sock=$(ls "$tmp/run" 2>/dev/null | grep '^wayland-[0-9]*$' | head -n1)
    ipc=$(ls "$tmp/run" 2>/dev/null | grep '^sway-ipc' | head -n1)
    [ -n "$sock" ] && [ -n "$ipc" ] && break
    sleep 0.1
    _i=$((_i + 1))
  done
  [ -n "$sock" ] && [ -n "$ipc" ] || { cat "$tmp/sway.log"; broken "sway did not start"; }
  export WAYLAND_DISPLAY=$sock SWAYSOCK="$tmp/run/$ipc"
}
