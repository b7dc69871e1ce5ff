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
                      lv2file sox
                      clang-22 libclang-rt-22-dev)

tolvex_install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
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

# What the install command builds and installs.
TOLVEX_INSTALL_TARGETS=(Tolvex_VST3 Tolvex_LV2 Tolvex_Standalone tolvex-render)
TOLVEX_ARTEFACTS="$TOLVEX_BUILD/core/Tolvex_artefacts/Release"
