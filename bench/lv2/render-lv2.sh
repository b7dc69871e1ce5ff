#!/usr/bin/env bash
# Renders one 60 s stereo 48 kHz file through the built Tolvex LV2 bundle with
# Debian's lv2file, at the default and a hot setting in each quality (x1, x2,
# x4), and reports the speed as a multiple of real time.
#
#   bash bench/lv2/render-lv2.sh [BUILD_DIR]     (default: build/)
#
# Needs lv2file and sox (the test command installs both). The settings reach
# the plug-in as LV2 presets holding its saved state, written into a
# temporary bundle beside a copy of the built one (bench/lv2/presets.sh);
# the script checks that they took effect (every setting renders different
# audio). Wall-clock times include lv2file's file reading and writing, so
# they understate the plug-in's own speed a little; other work on the machine
# makes them noisy.
# TOLVEX_KEEP=1 keeps the work folder (presets, input and rendered files).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
bundle="$build/core/Tolvex_artefacts/Release/LV2/Tolvex.lv2"
[ -f "$bundle/manifest.ttl" ] || { echo "No LV2 bundle at $bundle: build the Tolvex_LV2 target first." >&2; exit 1; }
for tool in lv2file sox od awk; do
    command -v "$tool" > /dev/null || { echo "$tool is missing (apt-get install $tool)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap '[ -n "${TOLVEX_KEEP:-}" ] || rm -rf "$work"' EXIT
source "$root/bench/lv2/presets.sh"
tolvex_lv2_layout "$bundle" "$work/lv2"
uri="$tolvex_lv2_uri"
export LV2_PATH="$work/lv2"

# Warm low end, bright presence, lift, sub and the final clipper (the install
# command's demo setting).
hot='<PARAM id="lo_calor" value="12"/><PARAM id="lo_tipo" value="4"/><PARAM id="lo_fundir" value="40"/>'
hot+='<PARAM id="mid_calor" value="9"/><PARAM id="mid_tipo" value="3"/><PARAM id="mid_par" value="30"/>'
hot+='<PARAM id="hi_calor" value="15"/><PARAM id="hi_tipo" value="1"/>'
hot+='<PARAM id="levantar" value="4"/><PARAM id="lo_sub" value="30"/><PARAM id="clip" value="1"/><PARAM id="techo" value="-1"/>'

presets=()
for setting in default hot; do
    for q in 0 1 2; do
        name="$setting-x$((1 << q))"
        params="<PARAM id=\"calidad\" value=\"$q\"/>"
        [ "$setting" = hot ] && params+="$hot"
        tolvex_lv2_preset "$work/lv2" "$name" "$params"
        presets+=("$name")
    done
done

input="$work/input.wav"
# Pink noise on the left, a low sine on the right, at a sensible level.
sox -n -r 48000 -b 24 -c 2 "$input" synth 60 pinknoise sine 110 gain -9

echo "Tolvex LV2 ($uri) through lv2file: 60 s, stereo, 48 kHz, 512-sample blocks"
printf '%-12s %10s %14s\n' setting seconds "x real time"
for name in "${presets[@]}"; do
    out="$work/$name.wav"
    start=$(date +%s.%N)
    lv2file -b 512 --ignore-clipping -P "$name" -i "$input" -o "$out" "$uri" > "$work/$name.log" 2>&1 ||
        { cat "$work/$name.log"; echo "lv2file failed for $name" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v n="$name" -v s="$start" -v e="$end" 'BEGIN { printf "%-12s %10.2f %14.1f\n", n, e - s, 60 / (e - s) }'
done

# Each setting must have reached the plug-in: all six renders differ.
for a in "${presets[@]}"; do
    for b in "${presets[@]}"; do
        if [[ "$a" < "$b" ]] && cmp -s "$work/$a.wav" "$work/$b.wav"; then
            echo "$a and $b rendered identical audio: the presets did not reach the plug-in" >&2
            exit 1
        fi
    done
done
echo "All six settings rendered different audio."
