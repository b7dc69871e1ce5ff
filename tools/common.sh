# Shared by the two top-level commands: installs what a fresh Debian 12
# machine lacks and builds everything (plug-in, renderer, tests, benchmarks)
# in build/ with ccache.
set -euo pipefail

TOLVEX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TOLVEX_BUILD="${TOLVEX_BUILD:-$TOLVEX_ROOT/build}"

tolvex_install_packages() {
    local packages=(build-essential cmake pkg-config ccache git
                    juce-modules-source libflac-dev libvorbis-dev libogg-dev
                    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
                    libxcursor-dev libxcomposite-dev libxext-dev libgl-dev
                    libgtest-dev libgmock-dev libbenchmark-dev alsa-utils xvfb xauth
                    fonts-dejavu-core locales
                    clang-22 libclang-rt-22-dev)
    local missing=()
    for p in "${packages[@]}"; do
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

tolvex_build() {
    export CCACHE_BASEDIR="$TOLVEX_ROOT"
    cmake -S "$TOLVEX_ROOT" -B "$TOLVEX_BUILD" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
    cmake --build "$TOLVEX_BUILD" -j"$(nproc)"
}
