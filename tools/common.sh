# Shared by the two top-level commands: installs what a fresh Debian 12
# machine lacks, configures build/ (ccache) and builds the given targets.
# Both commands configure the same folder with the same compiler flags, so
# the test command reuses everything the install command compiled.
set -euo pipefail

TOLVEX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TOLVEX_BUILD="${TOLVEX_BUILD:-$TOLVEX_ROOT/build}"

# What building and running the plug-in formats and the renderer needs.
TOLVEX_BUILD_PACKAGES=(build-essential cmake pkg-config ccache git
                       juce-modules-source libflac-dev libvorbis-dev libogg-dev
                       libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
                       libxcursor-dev libxcomposite-dev libxext-dev libgl-dev
                       libasound2-dev libjack-jackd2-dev
                       alsa-utils fonts-dejavu-core)

# Only the tests and benchmarks need these.
TOLVEX_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth locales
                      lv2file calf-plugins sox help2man
                      clang-22 libclang-rt-22-dev)

# Only the package command needs these.
TOLVEX_PACKAGE_PACKAGES=(dpkg-dev binutils help2man lintian)

# tolvex_as_root COMMAND...: runs the command as root, through sudo when not
# root. Without sudo it says what to run as root instead, and stops.
tolvex_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo > /dev/null; then
        sudo "$@"
    else
        echo "This step needs root, and sudo is not installed. Run it as root, for example with su:" >&2
        echo "  su -c '$*'" >&2
        echo "then run this command again." >&2
        exit 1
    fi
}

tolvex_install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        if [ "$(id -u)" -ne 0 ] && ! command -v sudo > /dev/null; then
            echo "These packages are missing: ${missing[*]}" >&2
            echo "Installing them needs root, and sudo is not installed. Install them as root, for example with su:" >&2
            echo "  su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'" >&2
            echo "then run this command again." >&2
            exit 1
        fi
        echo "Installing: ${missing[*]}"
        tolvex_as_root apt-get update -qq
        tolvex_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# tolvex_configure ON|OFF: with or without the tests and benchmarks.
tolvex_configure() {
    export CCACHE_BASEDIR="$TOLVEX_ROOT"
    cmake -S "$TOLVEX_ROOT" -B "$TOLVEX_BUILD" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
          -DTOLVEX_BUILD_TESTS="$1" -DTOLVEX_BUILD_BENCH="$1"
}

# tolvex_build [TARGET...]: the given targets, or everything configured.
tolvex_build() {
    export CCACHE_BASEDIR="$TOLVEX_ROOT"
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake --build "$TOLVEX_BUILD" -j"$(nproc)" "${targets[@]}"
}

# tolvex_path_note: when ~/.local/bin is not on PATH, says so and how to put
# it there (Debian's ~/.profile adds it at the next login once the folder
# exists; some profiles, root's among them, never do).
tolvex_path_note() {
    case ":$PATH:" in
        *":$HOME/.local/bin:"*) return 0 ;;
    esac
    echo
    echo "Note: $HOME/.local/bin is not on your PATH, so the shell does not find"
    echo "tolvex and tolvex-render by name yet."
    if grep -qs '\.local/bin' "$HOME/.profile"; then
        echo "Your ~/.profile adds it from your next login on. For this shell, run:"
    else
        echo "Add this line to your ~/.profile (it then holds from your next login on),"
        echo "and run it in this shell too:"
    fi
    echo "  export PATH=\"\$HOME/.local/bin:\$PATH\""
}

# What the install command builds and installs.
TOLVEX_INSTALL_TARGETS=(Tolvex_VST3 Tolvex_LV2 Tolvex_Standalone tolvex-render)
TOLVEX_ARTEFACTS="$TOLVEX_BUILD/core/Tolvex_artefacts/Release"
