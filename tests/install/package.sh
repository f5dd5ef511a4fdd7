#!/bin/sh
# The Debian package of this build, made into a folder of the test's own:
# CPack makes it without a warning, lintian finds nothing in it, it holds
# every file the system looks for, where it looks, depends on the shared
# libraries' packages, has no maintainer scripts (so that dpkg -r leaves
# nothing), its programs are hardened and stripped as Debian's are, and the
# program unpacked from it finds its help file and About library.
# Usage: package.sh CPACK BUILD_DIR [hardened|plain]; a plain build (the
# sanitizers') is not checked for the hardening. Fails when a tool is missing.
cpack=$1
build=$2
hardened=${3:-hardened}

lib=$(cd "$(dirname "$0")/../lib" && pwd)
. "$lib/need.sh"
fail() { echo "FAIL: $*"; status=1; }

need dpkg-deb dpkg-shlibdeps file lintian readelf
[ -x "$cpack" ] || broken "no cpack at $cpack"
[ -f "$build/CPackConfig.cmake" ] || broken "no CPackConfig.cmake in $build"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$tmp"/out/fretmoor_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { echo "FAIL: no .deb made"; exit 1; }
grep -i 'warning' "$tmp/log" && fail "cpack warns"

# Every tag lintian has for the package, even pedantic and informational
# ones, is a fault; an override the package ships shows as O: and passes.
lintian --pedantic --display-info --display-experimental --show-overrides \
  --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1
plain_ok='^$'
[ "$hardened" = hardened ] || plain_ok='^I: fretmoor: hardening-'
grep -E '^[EWIPX]: ' "$tmp/lintian" | grep -Ev "$plain_ok" &&
  fail "lintian finds fault with the package"
grep -E '^O: ' "$tmp/lintian"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$tmp/files"
for f in /usr/bin/fretmoor /usr/share/fretmoor/control.hlp \
         /usr/lib/fretmoor/libpwkabout.so /usr/share/man/man6/fretmoor.6.gz \
         /usr/share/doc/fretmoor/copyright /usr/share/doc/fretmoor/changelog.Debian.gz \
         /usr/share/icons/hicolor/32x32/apps/fretmoor.png \
         /usr/share/icons/hicolor/64x64/apps/fretmoor.png \
         /usr/share/applications/fretmoor-settings.desktop \
         /usr/share/applications/screensavers/fretmoor.desktop \
         /usr/share/xscreensaver/config/fretmoor.xml \
         /usr/libexec/xscreensaver/fretmoor; do
  grep -qx "$f" "$tmp/files" || fail "the package has no $f"
done
# Outside /usr only configuration files, each one dpkg keeps as changed.
dpkg-deb --info "$deb" conffiles >"$tmp/conffiles" 2>/dev/null
grep -v '^/usr/' "$tmp/files" | grep -v '^/etc/\(.*/\)\?$' | grep -vxFf "$tmp/conffiles" | grep . &&
  fail "the package installs outside /usr, or in /etc without marking it a conffile"
# PAM's rules, a configuration file of the system's, which dpkg keeps when
# the administrator has changed them.
grep -qx /etc/pam.d/fretmoor "$tmp/files" || fail "the package has no /etc/pam.d/fretmoor"
grep -qx /etc/pam.d/fretmoor "$tmp/conffiles" ||
  fail "/etc/pam.d/fretmoor is not marked as a configuration file"

# Each shared library the program links is a dependency (a build that links
# the archives needs fewer).
depends=$(dpkg-deb -f "$deb" Depends)
dpkg-deb -x "$deb" "$tmp/root"
grep -qx '@include common-auth' "$tmp/root/etc/pam.d/fretmoor" ||
  fail "/etc/pam.d/fretmoor does not take the system's login rules"
needed=$(readelf -d "$tmp/root/usr/bin/fretmoor" 2>/dev/null | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "cannot read the program's shared libraries"
for pair in libc.so.6:libc6 libX11.so.6:libx11-6 libfreetype.so.6:libfreetype6 \
            libfontconfig.so.1:libfontconfig1 libpng16.so.16:libpng16-16 \
            libstdc++.so.6:libstdc++6 libwayland-client.so.0:libwayland-client0; do
  lib=${pair%%:*}
  pkg=${pair#*:}
  echo "$needed" | grep -qx "$lib" || continue
  echo "$depends" | grep -q "$pkg" || fail "the program links $lib but Depends lacks $pkg: $depends"
done
for script in preinst postinst prerm postrm triggers; do
  dpkg-deb --info "$deb" "$script" >/dev/null 2>&1 &&
    fail "the package has a $script script"
done
for f in usr/bin/fretmoor usr/lib/fretmoor/libpwkabout.so; do
  readelf -S "$tmp/root/$f" | grep -E '\.(comment|symtab|debug_info) ' && fail "$f is not stripped"
  [ "$hardened" = hardened ] || continue
  readelf -d "$tmp/root/$f" | grep -q 'BIND_NOW' || fail "$f is not linked with -z now"
  readelf -l "$tmp/root/$f" | grep -q 'GNU_RELRO' || fail "$f is not linked with -z relro"
done
readelf -h "$tmp/root/usr/bin/fretmoor" | grep -q 'Position-Independent' ||
  fail "the program is not position-independent"
if [ "$hardened" = hardened ]; then
  syms=$(readelf --dyn-syms -W "$tmp/root/usr/bin/fretmoor")
  echo "$syms" | grep -q '__stack_chk_fail' || fail "the program has no stack protector"
  echo "$syms" | grep -v '__stack_chk' | grep -q '__[a-z0-9_]*_chk' ||
    fail "the program has no checked string calls"
fi
dpkg-deb -f "$deb" Description | grep -q -- '--add-to-xscreensaver' ||
  fail "the description does not say how to list the saver in XScreenSaver"
# Both desktop entries show the icon the package installs.
for f in applications/fretmoor-settings.desktop applications/screensavers/fretmoor.desktop; do
  grep -qx 'Icon=fretmoor' "$tmp/root/usr/share/$f" || fail "$f has no Icon=fretmoor"
done

# Unpacked anywhere, the program still finds its files.
cat >"$tmp/script" <<'END'
wait 100
key alt+a
wait 100
snapshot about.png
END
(cd "$tmp" && "$tmp/root/usr/bin/fretmoor" --headless --profile-dir "$tmp/p" \
   --script "$tmp/script" /c 2>/dev/null)
(cd "$tmp" && mv about.png unpacked.png)
mkdir "$tmp/alone"
cp "$tmp/root/usr/bin/fretmoor" "$tmp/alone/"
(cd "$tmp" && "$tmp/alone/fretmoor" --headless --profile-dir "$tmp/p" \
   --script "$tmp/script" /c 2>/dev/null)
[ -s "$tmp/unpacked.png" ] || fail "no snapshot from the unpacked program"
cmp -s "$tmp/unpacked.png" "$tmp/about.png" &&
  fail "the unpacked program shows no About box"
[ "$(readlink "$tmp/root/usr/libexec/xscreensaver/fretmoor")" = ../../bin/fretmoor ] ||
  fail "the hack link does not lead to ../../bin/fretmoor"

[ $status = 0 ] && echo "PASS"
exit $status
