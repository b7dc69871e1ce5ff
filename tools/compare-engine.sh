#!/usr/bin/env bash
# compare-engine.sh OLD_COMMIT [BOUND]
#
# Renders the engine cases of bench/runs/EngineRuns.cpp (every curve type,
# quiet and loud material, silences, a sweep and automation, at x1, x2 and
# x4) with the engine of OLD_COMMIT and with the engine of this working tree,
# and prints each case's largest difference; fails when one exceeds BOUND
# (default 1e-7). Each engine runs at the machine's widest instruction set,
# at AVX2 and at the baseline (TOLVEX_SIMD), and the working tree's runs must
# agree bit for bit. Both programs are compiled from this tree's
# EngineRuns.cpp the same way; only the engines differ. Engine-only builds,
# in a temporary folder that is removed afterwards.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 OLD_COMMIT [BOUND]" >&2
    exit 2
fi
old_commit="$1"
bound="${2:-1e-7}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# engine_library SOURCE_DIR BUILD_DIR: the static engine library of a tree.
engine_library() {
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DTOLVEX_ENGINE_ONLY=ON \
          -DTOLVEX_BUILD_TESTS=OFF -DTOLVEX_BUILD_BENCH=OFF > "$2.log" 2>&1
    cmake --build "$2" --target tolvex_engine -j2 >> "$2.log" 2>&1 || { cat "$2.log" >&2; exit 1; }
}

# runs_program SOURCE_DIR BUILD_DIR OUTPUT: EngineRuns.cpp linked with that engine.
runs_program() {
    c++ -std=c++17 -O2 -Wno-psabi -I "$1/engine" -I "$root/bench/engine" "$root/bench/runs/EngineRuns.cpp" \
        "$2/engine/libtolvex_engine.a" -lpthread -o "$3"
}

mkdir -p "$work/old"
git -C "$root" archive "$old_commit" | tar -x -C "$work/old"
echo "Building the engine of $old_commit and of the working tree..."
engine_library "$work/old" "$work/old-build"
engine_library "$root" "$work/new-build"
runs_program "$work/old" "$work/old-build" "$work/old-runs"
runs_program "$root" "$work/new-build" "$work/new-runs"

status=0
for level in available avx2 baseline; do
    simd=""
    [ "$level" = available ] || simd="$level"
    TOLVEX_SIMD="$simd" "$work/old-runs" render "$work/old-$level.bin"
    TOLVEX_SIMD="$simd" "$work/new-runs" render "$work/new-$level.bin"
    echo "== $old_commit against the working tree, instruction set: $level"
    "$work/new-runs" compare "$work/old-$level.bin" "$work/new-$level.bin" "$bound" || status=1
done
for level in available avx2; do
    echo "== the working tree, instruction set $level against the baseline one"
    "$work/new-runs" compare "$work/new-$level.bin" "$work/new-baseline.bin" 0 | tail -n 1 || status=1
done
exit $status
