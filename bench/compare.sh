#!/usr/bin/env bash
# Compares the whole processor of two builds side by side on this machine:
# the processor benchmark's x real time per case (every quality, default and
# hot; the hot setting with loud noise, the same noise 90 dB lower and
# silence; 32 instances with 32, 8 and 0 of them playing) and a bypassed 60 s
# stereo render, reporting medians and the speed-up. A case the old build's
# benchmark lacks shows "-" on its side. The two builds take turns case
# by case (which one goes first alternates from round to round), so a drift
# of the machine's speed over the run reaches both alike.
# In the same rounds, a peer: Calf Multiband Enhancer (Debian's calf-plugins,
# its four bands' harmonics at drive 8) and the new build's LV2 bundle at x2
# with the benchmark's hot setting and at x1 with the defaults, each rendering
# the same 60 s through lv2file; a second table gives their x real time and
# Tolvex's ratio to the peer (medians of the rounds' ratios), and below
# them the processor benchmark's x2 hot and x1 defaults (the processor as a
# host calls it) against the same peer. Without
# lv2file, calf-plugins or the new build's LV2 bundle, that part is skipped
# and the script says why.
#   bench/compare.sh OLD_BUILD_DIR NEW_BUILD_DIR [ROUNDS]
set -euo pipefail
old="$1"; new="$2"; rounds="${3:-5}"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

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

# The peer and Tolvex's LV2 bundle through lv2file. The LV2 version takes its
# settings as a saved state, so they reach it as presets (bench/lv2/presets.sh).
peer_uri=http://calf.sourceforge.net/plugins/MultibandEnhancer
peer_ports=(-p drive0:8 -p drive1:8 -p drive2:8 -p drive3:8)
lv2_cases=()
lv2_setup() {
    local bundle="$new/core/Tolvex_artefacts/Release/LV2/Tolvex.lv2"
    command -v lv2file > /dev/null || { echo "lv2file is not installed (apt-get install lv2file): no LV2 comparison."; return; }
    [ -f "$bundle/manifest.ttl" ] || { echo "No LV2 bundle in $new (build Tolvex_LV2): no LV2 comparison."; return; }
    source "$root/bench/lv2/presets.sh"
    tolvex_lv2_layout "$bundle" "$work/lv2"
    # The processor benchmark's hot setting.
    local hot='<PARAM id="calidad" value="1"/><PARAM id="levantar" value="6"/><PARAM id="lo_sub" value="50"/><PARAM id="clip" value="1"/>'
    for b in lo mid hi; do
        hot+="<PARAM id=\"${b}_calor\" value=\"18\"/><PARAM id=\"${b}_fundir\" value=\"50\"/><PARAM id=\"${b}_par\" value=\"30\"/>"
    done
    tolvex_lv2_preset "$work/lv2" tolvex-x2-hot "$hot"
    tolvex_lv2_preset "$work/lv2" tolvex-x1-default '<PARAM id="calidad" value="0"/>'
    export LV2_PATH="$work/lv2:${LV2_PATH:-$HOME/.lv2:/usr/local/lib/lv2:/usr/lib/lv2}"
    # (lv2file -l exits with 1 after listing.)
    if (lv2file -l 2> /dev/null || true) | grep -q "$peer_uri\$"; then
        lv2_cases=(peer)
    else
        echo "lv2file does not find $peer_uri (apt-get install calf-plugins): the peer is skipped."
    fi
    lv2_cases+=(tolvex-x2-hot tolvex-x1-default)
}
lv2_setup

lv2render() { # case round
    local start args
    if [ "$1" = peer ]; then args=("${peer_ports[@]}" "$peer_uri"); else args=(-P "$1" "$tolvex_lv2_uri"); fi
    start=$(date +%s.%N)
    lv2file -b 512 --ignore-clipping -i "$work/in.wav" -o "$work/$1.wav" "${args[@]}" > "$work/lv2.log" 2>&1 ||
        { cat "$work/lv2.log" >&2; echo "lv2file failed for $1" >&2; exit 1; }
    awk -v c="$1" -v r="$2" -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print r, c, 60 / (b - a) }' >> "$work/lv2.txt"
}

for r in $(seq "$rounds"); do
    if [ $((r % 2)) -eq 1 ]; then order="old new"; else order="new old"; fi
    for c in $cases; do
        for side in $order; do bench "$side" "$c"; done
    done
    for side in $order; do render "$side"; done
    if [ ${#lv2_cases[@]} -gt 0 ]; then
        if [ $((r % 2)) -eq 1 ]; then lv2_order=("${lv2_cases[@]}"); else lv2_order=($(printf '%s\n' "${lv2_cases[@]}" | tac)); fi
        for c in "${lv2_order[@]}"; do lv2render "$c" "$r"; done
    fi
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

[ ${#lv2_cases[@]} -gt 0 ] || exit 0
# The two Tolvex settings must have reached the plug-in.
if cmp -s "$work/tolvex-x2-hot.wav" "$work/tolvex-x1-default.wav"; then
    echo "x2 hot and x1 defaults rendered identical audio: the presets did not reach the plug-in" >&2
    exit 1
fi
echo
echo "Through lv2file, 60 s stereo 48 kHz, 512-sample blocks (the new build's LV2 bundle; medians of $rounds rounds)"
printf '%-42s %12s %14s\n' case "x real time" "ratio to peer"
for c in "${lv2_cases[@]}"; do
    x=$(awk -v c="$c" '$2 == c { print $3 }' "$work/lv2.txt" | median)
    ratio=-
    if [ "$c" != peer ] && [ "${lv2_cases[0]}" = peer ]; then
        # Each round's ratio, so a drift of the machine's speed between rounds cancels.
        ratio=$(awk -v c="$c" '$2 == "peer" { p[$1] = $3 } $2 == c { t[$1] = $3 }
                              END { for (r in t) print t[r] / p[r] }' "$work/lv2.txt" | median)
        ratio=$(awk -v v="$ratio" 'BEGIN { printf "%.2fx", v }')
    fi
    name="$c"
    [ "$c" = peer ] && name="peer (Calf Multiband Enhancer, drive 8)"
    awk -v n="$name" -v x="$x" -v q="$ratio" 'BEGIN { printf "%-42s %11.1fx %14s\n", n, x, q }'
done
# The same peer against the new build's processor as a host calls it (the
# processor benchmark's x2 hot and x1 defaults above, without lv2file's file
# reading and writing, start-up and LV2 wrapper): medians against the peer's.
if [ "${lv2_cases[0]}" = peer ]; then
    peer=$(awk '$2 == "peer" { print $3 }' "$work/lv2.txt" | median)
    for c in ProcessorRealTime/quality:1/hot:1 ProcessorRealTime/quality:0/hot:0; do
        x=$(awk -v n="$c" '$1 == "new" && $2 == n { print $3 }' "$work/bench.txt" | median)
        [ -n "$x" ] && awk -v n="$c (processor)" -v x="$x" -v p="$peer" \
            'BEGIN { printf "%-42s %11.1fx %13.2fx\n", n, x, x / p }'
    done
fi
