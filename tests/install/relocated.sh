#!/bin/sh
# An install moved to a prefix of its own (as ~/.local, or a package's
# staging tree) keeps its help file and About library: the same key presses
# give the same screens as in the build tree, while the program alone,
# without its install around it, shows neither.
# Usage: relocated.sh CMAKE BUILD_DIR FRETMOOR
cmake=$1
build=$2
exe=$3

fail() { echo "FAIL: $*"; status=1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

"$cmake" --install "$build" --prefix "$tmp/prefix" >/dev/null ||
  { echo "FAIL: cmake --install"; exit 1; }
installed=$tmp/prefix/bin/fretmoor
[ -x "$installed" ] || { echo "FAIL: no bin/fretmoor in the install"; exit 1; }
mkdir -p "$tmp/alone"
cp "$installed" "$tmp/alone/fretmoor"

# The About box, then F1 in the change-password dialog.
cat >"$tmp/script" <<'END'
wait 100
key alt+a
wait 100
snapshot about.png
key Return
wait 100
key alt+p
key alt+s
wait 100
key F1
wait 300
snapshot help.png
END

run() {
  mkdir -p "$tmp/$1"
  (cd "$tmp/$1" && "$2" --headless --profile-dir "$tmp/$1/profile" \
     --script "$tmp/script" /c 2>/dev/null)
  [ -s "$tmp/$1/about.png" ] && [ -s "$tmp/$1/help.png" ] ||
    fail "$1: no snapshots"
}
run build "$exe"
run installed "$installed"
run alone "$tmp/alone/fretmoor"

for shot in about help; do
  cmp -s "$tmp/build/$shot.png" "$tmp/installed/$shot.png" ||
    fail "the moved install's $shot screen differs from the build tree's"
  # Shows that the screens tell the two apart.
  cmp -s "$tmp/build/$shot.png" "$tmp/alone/$shot.png" &&
    fail "the program alone shows the build tree's $shot screen"
done

# With X11, XScreenSaver's hack folder links to the program, relative to
# the prefix.
if [ -e "$tmp/prefix/share/xscreensaver/config/fretmoor.xml" ]; then
  link=$tmp/prefix/libexec/xscreensaver/fretmoor
  [ -L "$link" ] || fail "no link to the program in libexec/xscreensaver"
  [ "$(readlink -f "$link")" = "$(readlink -f "$installed")" ] ||
    fail "the hack link leads to $(readlink -f "$link")"
fi

[ $status = 0 ] && echo "PASS"
exit $status
