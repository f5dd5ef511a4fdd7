# Sourced by every test script: what a test does when something it needs is
# not there. A missing package is a fault of the machine's set-up, so the
# test fails and names the package that scripts/deps installs; a developer's
# partial run may let it skip with FRETMOOR_ALLOW_SKIP=1. Plain sh.

# package_of TOOL: the Debian package that brings TOOL.
package_of() {
  case $1 in
    Xvfb) echo xvfb ;;
    Xephyr) echo xserver-xephyr ;;
    Xwayland) echo xwayland ;;
    xwd) echo x11-apps ;;
    import | convert | compare | identify) echo imagemagick ;;
    xwininfo | xprop | xdpyinfo) echo x11-utils ;;
    xrandr | xsetroot | xrdb) echo x11-xserver-utils ;;
    setxkbmap) echo x11-xkb-utils ;;
    swaymsg) echo sway ;;
    weston-screenshooter) echo weston ;;
    xscreensaver-command) echo xscreensaver ;;
    setpriv) echo util-linux ;;
    pkill) echo procps ;;
    dpkg-deb | dpkg-shlibdeps) echo dpkg-dev ;;
    readelf) echo binutils ;;
    desktop-file-validate) echo desktop-file-utils ;;
    man) echo man-db ;;
    fc-match) echo fontconfig ;;
    xmllint) echo libxml2-utils ;;
    *) echo "$1" ;;
  esac
}

# missing WHAT PACKAGE: fails the test (or skips it when skips are allowed),
# naming the package.
missing() {
  if [ "${FRETMOOR_ALLOW_SKIP:-0}" = 1 ]; then
    echo "SKIP: $1 is not installed (Debian package $2)"
    exit 77
  fi
  echo "FAIL: $1 is not installed: install the Debian package $2 (scripts/deps does)"
  exit 1
}

# need TOOL...: each must be on the PATH.
need() {
  for _t in "$@"; do
    command -v "$_t" >/dev/null 2>&1 || missing "$_t" "$(package_of "$_t")"
  done
}

# unprivileged WHY: a test that cannot run without root. Run as root, as CI
# and scripts/test run, reaching this is a failure.
unprivileged() {
  if [ "$(id -u)" = 0 ] && [ "${FRETMOOR_ALLOW_SKIP:-0}" != 1 ]; then
    echo "FAIL: $* (running as root)"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}

# broken WHY: the test cannot go on (the program or a server it starts is
# not there): a failure, never a skip.
broken() {
  echo "FAIL: $*"
  exit 1
}

# skip WHY: any other reason this machine cannot run the test; the summary
# at the end of scripts/test names it.
skip() { echo "SKIP: $*"; exit 77; }
