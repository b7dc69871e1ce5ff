#!/usr/bin/env bash
# pack-deb.sh BUILD_DIR [OUTPUT_DIR]
#
# Packs what BUILD_DIR has already built (the VST3 and LV2 bundles, the
# standalone program and tolvex-render) into a Debian package and prints its
# path: OUTPUT_DIR/tolvex_VERSION_ARCH.deb (OUTPUT_DIR defaults to BUILD_DIR).
# It builds nothing: tools/make-deb.sh builds first; the package test packs a
# build folder the tests have already built.
#
# Debian's own tools do the work (dpkg-shlibdeps, dpkg-deb) rather than
# CPack's DEB generator: the layout below is written out once, in the paths
# Debian uses, and the package needs no install rules that would also change
# what the install command puts into ~/.local.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root_dir="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"
out="${2:-$build}"

# The maker's homepage, as named in the LV2 bundle (cmake/Juce.cmake), and
# the address a Debian package's maintainer field requires.
homepage="https://ostravox.example"
maintainer="Ostravox <packages@ostravox.example>"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
artefacts="$build/core/Tolvex_artefacts/Release"
work="$out/deb-stage"
stage="$work/root"
deb="$out/tolvex_${version}_${arch}.deb"

[ -n "$version" ] || { echo "No project version in $build/CMakeCache.txt" >&2; exit 1; }

# Dated by the last commit, so packing the same source twice gives the same
# dates (manual page, changelog, file times).
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root_dir" log -1 --format=%ct 2> /dev/null || date +%s)}"

# The built files, placed where Debian keeps plug-ins and programs.
stage_files() {
    rm -rf "$work"
    mkdir -p "$stage/DEBIAN" "$stage/usr/lib/vst3" "$stage/usr/lib/lv2" "$stage/usr/bin" \
             "$stage/usr/share/applications" "$stage/usr/share/icons/hicolor/scalable/apps" \
             "$stage/usr/share/man/man1" "$stage/usr/share/doc/tolvex"
    cp -r "$artefacts/VST3/Tolvex.vst3" "$stage/usr/lib/vst3/"
    cp -r "$artefacts/LV2/Tolvex.lv2" "$stage/usr/lib/lv2/"
    install -m 755 "$artefacts/Standalone/Tolvex" "$stage/usr/bin/tolvex"
    cmake --install "$build" --prefix "$stage/usr" > /dev/null
    install -m 644 "$here/tolvex.desktop" "$stage/usr/share/applications/tolvex.desktop"
    install -m 644 "$root_dir/resources/emblema_principal.svg" \
        "$stage/usr/share/icons/hicolor/scalable/apps/tolvex.svg"
    install -m 644 "$here/copyright" "$stage/usr/share/doc/tolvex/copyright"
}

# Debug symbols and notes out, as Debian's packaging helpers do.
strip_binaries() {
    find "$stage/usr/lib" -name '*.so' -exec strip --remove-section=.comment --remove-section=.note --strip-unneeded {} +
    strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/tolvex" "$stage/usr/bin/tolvex-render"
}

# Only the programs are executable; plug-in modules are loaded, not run.
set_modes() {
    find "$stage" -type d -exec chmod 755 {} +
    find "$stage/usr" -type f -exec chmod 644 {} +
    chmod 755 "$stage/usr/bin/tolvex" "$stage/usr/bin/tolvex-render"
}

# The renderer's page comes from its own --help, so it cannot drift from it.
write_manuals() {
    help2man --no-info --no-discard-stderr --section=1 --version-string="$version" \
        --name="render audio files through the Tolvex processor" \
        --include="$here/tolvex-render.h2m" \
        "$stage/usr/bin/tolvex-render" > "$work/tolvex-render.1"
    gzip -9n < "$work/tolvex-render.1" > "$stage/usr/share/man/man1/tolvex-render.1.gz"
    gzip -9n < "$here/tolvex.1" > "$stage/usr/share/man/man1/tolvex.1.gz"
}

# A package built from the project's own source is a native one: its
# changelog is changelog.gz, one entry for the version.
write_changelog() {
    local date
    date="$(date -R -u -d "@$SOURCE_DATE_EPOCH")"
    {
        echo "tolvex ($version) unstable; urgency=medium"
        echo
        echo "  * Tolvex $version."
        echo
        echo " -- $maintainer  $date"
    } | gzip -9n > "$stage/usr/share/doc/tolvex/changelog.gz"
}

# The libraries the binaries link, as dpkg-shlibdeps finds them from their
# dynamic sections (it reads a control file from debian/ in its working
# folder).
linked_dependencies() {
    mkdir -p "$work/shlibs/debian"
    printf 'Source: tolvex\n\nPackage: tolvex\nArchitecture: any\n' > "$work/shlibs/debian/control"
    local binaries=("$stage/usr/bin/tolvex" "$stage/usr/bin/tolvex-render")
    mapfile -t -O 2 binaries < <(find "$stage/usr/lib" -name '*.so')
    (cd "$work/shlibs" && dpkg-shlibdeps -O --warnings=1 "${binaries[@]/#/-e}") |
        sed -n 's/^shlibs:Depends=//p'
}

# The package that holds a library, by the path the dynamic loader finds it
# at or by the file that path leads to.
owner_of() {
    local path="$1"
    { dpkg -S "$path" || dpkg -S "$(readlink -f "$path")"; } 2> /dev/null | head -1 | cut -d: -f1
}

# The framework opens the X11 client libraries (its windows) and JACK (the
# standalone program's other audio system) at run time instead of linking
# them, so dpkg-shlibdeps cannot see them. Their names are read from the
# binaries (library names that are not linked ones) and resolved to the
# packages that hold them here. JACK is only recommended, since the
# standalone program also plays through ALSA.
opened_libraries() {
    local kind="$1" binaries=("$stage/usr/bin/tolvex" "$stage"/usr/lib/vst3/Tolvex.vst3/Contents/*/Tolvex.so)
    local name path linked
    linked="$(readelf -d "${binaries[@]}" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)"
    strings -a "${binaries[@]}" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u |
        while read -r name; do
            grep -qxF "$name" <<< "$linked" && continue
            case "$name" in
                libjack.*) [ "$kind" = recommended ] || continue ;;
                *) [ "$kind" = required ] || continue ;;
            esac
            path="$(/sbin/ldconfig -p | awk -v n="$name" '$1 == n && /x86-64/ { print $NF; exit }')"
            if [ -n "$path" ]; then
                owner_of "$path"
            fi
        done | sort -u | paste -sd, - | sed 's/,/, /g'
}

write_control() {
    local depends recommends opened
    depends="$(linked_dependencies)"
    opened="$(opened_libraries required)"
    [ -z "$opened" ] || depends="$depends, $opened"
    recommends="fonts-dejavu-core"
    opened="$(opened_libraries recommended)"
    [ -z "$opened" ] || recommends="$recommends, $opened"
    cat > "$stage/DEBIAN/control" <<EOF
Package: tolvex
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Recommends: $recommends
Section: sound
Priority: optional
Homepage: $homepage
Description: multiband exciter and saturator (VST3, LV2 and standalone)
 Tolvex splits the signal into three bands; each band is driven into one of
 ten anti-aliased curves and blended between adding only the generated
 harmonics (exciter) and running the whole band through the curve
 (saturator). Around the bands sit input drive, a synthesised octave below
 the low band, an upward lift of quiet passages, a final soft clipper, a
 dry/processed mix, output gain, automatic level matching, a click-free
 bypass and 1x/2x/4x oversampling.
 .
 This package holds the VST3 and LV2 plug-ins, the standalone program
 (tolvex) and the offline renderer (tolvex-render).
EOF
    (cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
    chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
}

stage_files
strip_binaries
write_manuals
write_changelog
set_modes
write_control
mkdir -p "$out"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" > /dev/null
echo "$deb"
