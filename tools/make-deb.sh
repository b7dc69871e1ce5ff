#!/usr/bin/env bash
# Builds the Debian package of Tolvex, build/tolvex_VERSION_ARCH.deb, from the
# same build folder as the other commands (the VST3 and LV2 plug-ins, the
# standalone program and tolvex-render, with a menu entry, manual pages and
# the copyright file), checks it with lintian, and with --install installs it
# with apt. Remove it again with: apt remove tolvex
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_it=false
case "${1:-}" in
    "") ;;
    --install) install_it=true ;;
    *) echo "Usage: bash tools/make-deb.sh [--install]" >&2; exit 2 ;;
esac

tolvex_install_packages "${TOLVEX_BUILD_PACKAGES[@]}" "${TOLVEX_PACKAGE_PACKAGES[@]}"
# Keeps the tests in the build if the test command configured them.
tests="$(sed -n 's/^TOLVEX_BUILD_TESTS:BOOL=//p' "$TOLVEX_BUILD/CMakeCache.txt" 2> /dev/null || true)"
tolvex_configure "${tests:-OFF}"
tolvex_build "${TOLVEX_INSTALL_TARGETS[@]}"
deb="$(bash "$TOLVEX_ROOT/tools/package/pack-deb.sh" "$TOLVEX_BUILD")"
echo "Built the package: $deb"
echo "Checking it with lintian:"
lintian --fail-on error "$deb"
echo "lintian found no errors."
if $install_it; then
    tolvex_as_root apt-get install -y --reinstall "$deb"
    echo "Installed: the VST3 plug-in in /usr/lib/vst3, the LV2 plug-in in /usr/lib/lv2, tolvex and tolvex-render in /usr/bin"
else
    echo "Install it with: apt install $deb   (as root), or run: bash tools/make-deb.sh --install"
fi
