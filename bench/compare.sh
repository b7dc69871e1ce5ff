#!/usr/bin/env bash
# Compares the whole processor of two builds side by side on this machine:
# the processor benchmark's x real time per case (every quality, default and
# hot; the hot setting with loud noise, the same noise 90 dB lower and
# silence; 32 instances with 32, 8 and 0 of them playing) and a bypassed 60 s
# stereo render, reporting medians and the speed-up. A case the old build's
# benchmark lacks shows "-" on its side. The two builds take turns case
# by case (which one goes first alternates from round to round), so a drift
# of the machine's speed over the run reaches both alike.
#   bench/compare.sh OLD_BUILD_DIR NEW_BUILD_DIR [ROUNDS]
set -euo pipefail
old="$1"; new="$2"; rounds="${3:-5}"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT

# 60 s of stereo 48 kHz material: pink noise in one channel, a tone in the
# other, around -9 dBFS (sox, which the test command installs).
sox -n -r 48000 -b 24 -c 2 "$work/in.wav" synth 60 pinknoise sine 110 gain -9

cases=$("$new/bench/tolvex_processor_bench" --benchmark_list_tests \
        --benchmark_filter='ProcessorRealTime|ProcessorHotByInput|ProcessorInstances')

bench() { # side case
    local dir="${!1}"
    "$dir/bench/tolvex_processor_bench" --benchmark_filter="^$2\$" --benchmark_min_time=0.3 --benchmark_format=csv 2>/dev/null \
        | awk -F, -v side="$1" 'NR > 1 && $1 ~ /^"?Processor/ { gsub(/"/, "", $1); print side, $1, $NF }' \
        >> "$work/bench.txt"
}

render() { # side
    local dir="${!1}" start
    start=$(date +%s.%N)
    "$dir/tools/tolvex-render" "$work/in.wav" -o "$work/out.wav" --set bypass=1 --quiet > /dev/null
    awk -v s="$1" -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print s, "bypassed-render-60s", b - a }' \
        >> "$work/bench.txt"
}

for r in $(seq "$rounds"); do
    if [ $((r % 2)) -eq 1 ]; then order="old new"; else order="new old"; fi
    for c in $cases; do
        for side in $order; do bench "$side" "$c"; done
    done
    for side in $order; do render "$side"; done
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-42s %12s %12s %8s\n' case old new speed-up
for name in $(awk '{ print $2 }' "$work/bench.txt" | sort -u); do
    o=$(awk -v n="$name" '$1 == "old" && $2 == n { print $3 }' "$work/bench.txt" | median)
    w=$(awk -v n="$name" '$1 == "new" && $2 == n { print $3 }' "$work/bench.txt" | median)
    if [ -z "$o" ]; then
        awk -v n="$name" -v w="$w" 'BEGIN { printf "%-42s %12s %11.1fx %8s\n", n " (x real time)", "-", w, "-" }'
    elif [ "$name" = bypassed-render-60s ]; then
        awk -v n="$name" -v o="$o" -v w="$w" 'BEGIN { printf "%-42s %11.2fs %11.2fs %7.2fx\n", n, o, w, o / w }'
    else
        awk -v n="$name" -v o="$o" -v w="$w" 'BEGIN { printf "%-42s %11.1fx %11.1fx %7.2fx\n", n " (x real time)", o, w, w / o }'
    fi
done
