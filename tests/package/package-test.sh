#!/usr/bin/env bash
# package-test.sh DEB CORE_TESTS LV2_TESTS
#
# Installs the Debian package into a scratch root with dpkg (its own package
# database there, no maintainer scripts to run), checks the installed files,
# runs the host-level tests against the installed VST3 and LV2 plug-ins and
# the installed renderer, then purges the package and checks that nothing of
# it is left.
set -euo pipefail
deb="$1"
core_tests="$2"
lv2_tests="$3"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/home"
touch "$root/var/lib/dpkg/status"
# The libraries it depends on belong to the host system, not to the scratch
# root's empty package database.
dpkg=(dpkg --root="$root" --force-not-root --force-depends --force-bad-path --log=/dev/null)

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

if ! "${dpkg[@]}" --install "$deb" > "$root/install.log" 2>&1; then
    cat "$root/install.log"
    echo "FAILED: dpkg could not install the package"
    exit 1
fi

# Where a Debian system looks for each part.
for f in usr/lib/vst3/Tolvex.vst3/Contents/x86_64-linux/Tolvex.so \
         usr/lib/lv2/Tolvex.lv2/libTolvex.so usr/lib/lv2/Tolvex.lv2/manifest.ttl usr/lib/lv2/Tolvex.lv2/dsp.ttl \
         usr/share/applications/tolvex.desktop usr/share/icons/hicolor/scalable/apps/tolvex.svg \
         usr/share/man/man1/tolvex.1.gz usr/share/man/man1/tolvex-render.1.gz \
         usr/share/doc/tolvex/copyright usr/share/doc/tolvex/changelog.gz; do
    [ -f "$root/$f" ] || fail "not installed: /$f"
done
for f in usr/bin/tolvex usr/bin/tolvex-render; do
    [ -x "$root/$f" ] || fail "not installed as a program: /$f"
done
listed="$("${dpkg[@]}" --listfiles tolvex)"
grep -qx /usr/lib/vst3/Tolvex.vst3 <<< "$listed" || fail "dpkg does not list the VST3 bundle as the package's"

# The menu entry starts the installed program and shows the installed icon.
grep -qx 'Exec=tolvex' "$root/usr/share/applications/tolvex.desktop" || fail "the menu entry does not start tolvex"
grep -qx 'Icon=tolvex' "$root/usr/share/applications/tolvex.desktop" || fail "the menu entry does not name the icon"

# The renderer's manual page is its help text; both pages name each other.
zcat "$root/usr/share/man/man1/tolvex-render.1.gz" | grep -qF 'list\-params' || fail "the renderer's manual lacks its options"
zcat "$root/usr/share/man/man1/tolvex.1.gz" | grep -q 'tolvex-render' || fail "the program's manual does not name tolvex-render"

# The LV2 author is named with a homepage, and no link is empty (an empty
# link resolves to the bundle's own file).
dsp="$root/usr/lib/lv2/Tolvex.lv2/dsp.ttl"
grep -q 'foaf:homepage <https://ostravox.example>' "$dsp" || fail "the LV2 bundle names no author homepage"
grep -q '<>' "$dsp" && fail "the LV2 bundle has an empty link: $(grep '<>' "$dsp")"

# Dependencies come from the binaries: the C library and the sound library
# at least, and the X11 library the framework opens at run time.
depends="$(dpkg-deb --field "$deb" Depends)"
for dep in libc6 libasound2 libx11-6; do
    grep -qE "(^|, )$dep( |,|$)" <<< "$depends" || fail "Depends lacks $dep: $depends"
done

# The installed programs run.
"$root/usr/bin/tolvex-render" --help > /dev/null || fail "the installed tolvex-render does not run"

# The installed plug-ins load and pass the host-level tests.
export TOLVEX_VST3_BUNDLE="$root/usr/lib/vst3/Tolvex.vst3"
export TOLVEX_LV2_BUNDLE="$root/usr/lib/lv2/Tolvex.lv2"
"$core_tests" --gtest_filter='HostTest.*' --gtest_brief=1 || fail "host-level VST3 tests on the installed plug-in"
HOME="$root/home" "$lv2_tests" --gtest_brief=1 || fail "host-level LV2 tests on the installed plug-ins"

# Purged, it leaves nothing outside the package database.
"${dpkg[@]}" --purge tolvex > /dev/null
left="$(cd "$root" && find . -mindepth 1 -not -path './var*' -not -path './home*' -not -name install.log)"
[ -z "$left" ] || fail "left behind after purging: $left"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "The package installs, its plug-ins pass the host-level tests, and purging leaves nothing."
