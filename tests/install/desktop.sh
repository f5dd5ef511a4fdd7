#!/bin/sh
# The files for the desktop, as their own tools read them: the desktop
# entries pass desktop-file-validate, the man page renders without a warning,
# and the hack's description is well-formed XML written with only the
# elements and attributes XScreenSaver's own descriptions use.
# Usage: desktop.sh RESOURCES_DIR [FRETMOOR]. Fails when a tool is missing.
res=$1
exe=$2

lib=$(cd "$(dirname "$0")/../lib" && pwd)
. "$lib/need.sh"
fail() { echo "FAIL: $*"; status=1; }

need desktop-file-validate man xmllint
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

# Hints are advice (XScreenSaver's own entries get the same one for their
# category); warnings and errors are faults.
for f in fretmoor.desktop fretmoor-settings.desktop; do
  desktop-file-validate "$res/$f" >"$tmp/out" 2>&1 || fail "$f is not valid"
  grep -v ': hint: ' "$tmp/out" | grep . && fail "$f has warnings"
done
grep -qx 'Exec=fretmoor /c' "$res/fretmoor-settings.desktop" ||
  fail "the settings entry does not run fretmoor /c"
grep -qx 'Name=Fretmoor Settings' "$res/fretmoor-settings.desktop" ||
  fail "the settings entry is not named Fretmoor Settings"
grep -qx 'Categories=Screensaver;' "$res/fretmoor.desktop" ||
  fail "the screensaver entry is not in the Screensaver category"

MANWIDTH=80 man --warnings -l "$res/fretmoor.6" >"$tmp/man" 2>"$tmp/err" ||
  fail "man could not render fretmoor.6"
[ -s "$tmp/err" ] && { cat "$tmp/err"; fail "the man page renders with warnings"; }
for part in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" "SEE ALSO"; do
  grep -q "^$part" "$tmp/man" || fail "the man page has no $part section"
done

xml=$res/fretmoor.xml
xmllint --noout "$xml" || fail "fretmoor.xml is not well-formed"
# Every option the settings pass is one the program takes: it parses them
# all and ends at --version with status 0.
set -- $(grep -o 'arg[a-z-]*="[^"]*"' "$xml" | sed 's/^[^"]*"//; s/"$//' |
  sed 's/^--color %$/--color #102030/; s/ %$/ 12/')
if [ -n "$exe" ]; then
  "$exe" --headless "$@" --version >/dev/null 2>"$tmp/err" ||
    fail "fretmoor does not take the options fretmoor.xml passes: $(cat "$tmp/err")"
fi
# element@attribute pairs of descriptions, one a line.
pairs() {
  cat "$@" | tr '\n' ' ' | grep -o '<[a-z_-][^>]*>' | awk '{
    match($0, /^<[a-z_-]+/); name = substr($0, 2, RLENGTH - 1); print name
    rest = $0
    while (match(rest, / [a-z_-]+=/)) {
      print name "@" substr(rest, RSTART + 1, RLENGTH - 2)
      rest = substr(rest, RSTART + RLENGTH)
    }
  }'
}
config=/usr/share/xscreensaver/config
if ls $config/*.xml >/dev/null 2>&1; then
  pairs $config/*.xml | sort -u >"$tmp/known"
  pairs "$xml" | sort -u >"$tmp/ours"
  unknown=$(comm -23 "$tmp/ours" "$tmp/known")
  [ -z "$unknown" ] || fail "fretmoor.xml uses what no installed description does: $unknown"
  grep -q '<command arg="--root"/>' "$xml" || fail "fretmoor.xml's command is not --root"
  grep -q '^Written by ' "$xml" || fail "fretmoor.xml has no Written by line"
else
  fail "no installed XScreenSaver descriptions to compare the form with (xscreensaver-data)"
fi

[ $status = 0 ] && echo "PASS"
exit $status
