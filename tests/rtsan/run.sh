#!/usr/bin/env bash
# Builds the engine alone with clang-22's RealtimeSanitizer and runs the
# driver: first its canary, which must be reported, then the real run, which
# must not be. Exits 77 (skipped) when clang-22 or its sanitizer runtime is
# missing. Usage: run.sh <source dir> <build dir>
set -euo pipefail
src="$1"
build="$2"

if ! command -v clang++-22 > /dev/null; then
    echo "rtsan_engine skipped: clang++-22 not found (apt-get install clang-22 libclang-rt-22-dev)"
    exit 77
fi
if [ ! -e "$(clang++-22 -print-runtime-dir)/libclang_rt.rtsan-x86_64.a" ]; then
    echo "rtsan_engine skipped: RealtimeSanitizer runtime not found (apt-get install libclang-rt-22-dev)"
    exit 77
fi

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$src" -B "$build" -DTOLVEX_ENGINE_ONLY=ON -DTOLVEX_BUILD_BENCH=OFF -DTOLVEX_SANITIZE=realtime \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 "${launcher[@]}" > "$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target tolvex_rtsan_driver -j2
driver="$build/tests/rtsan/tolvex_rtsan_driver"

# Proof that the sanitizer is armed: an allocation in a nonblocking function
# must end the program with a report.
if canary="$("$driver" --canary 2>&1)"; then
    echo "$canary"
    echo "FAIL: the canary's allocation went unreported; RealtimeSanitizer is not active"
    exit 1
fi
if ! grep -q "RealtimeSanitizer" <<< "$canary"; then
    echo "$canary"
    echo "FAIL: the canary failed without a RealtimeSanitizer report"
    exit 1
fi
echo "canary reported as expected"

exec "$driver"
