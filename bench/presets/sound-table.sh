#!/usr/bin/env bash
# Renders every factory preset at x2 through the built tolvex-render on a few
# test signals and prints a Markdown report of what each one does:
#
#   bash bench/presets/sound-table.sh [BUILD_DIR] > bench/presets/sound-table.md
#
# Signals (48 kHz stereo, made by sox; the programme ones peak at -6 dBFS):
# a drum loop (swept-sine kick, noise snare, hats), a sawtooth bass line, pink
# noise with unrelated left and right channels (mid and side equally strong,
# full content up to 24 kHz), Debian's recorded voice
# /usr/share/sounds/alsa/Front_Center.wav (centred; its sibilants carry
# content from 5 to 11 kHz), and sines at 100 Hz, 1 kHz and 5 kHz at -12 dBFS
# (one per band). Noise is seeded (sox -R), so every run measures the same
# signals.
#
# Per preset and programme signal: integrated loudness in and out (LUFS) and
# its change, the output's true peak (dBFS), as tolvex-render measures them,
# and the change in crest factor (peak to RMS, dB, by sox). Per preset: the
# change in energy of pink noise below 200 Hz, from 200 Hz to 3 kHz, from 3 to
# 8 kHz and above 8 kHz (dB); the change of the stereo width of pink noise, as
# the side's change minus the mid's change (dB), over the whole spectrum and
# above 5 kHz; the change in energy of the voice from 3 to 8 kHz (presence)
# and above 8 kHz (air); and the harmonic energy on each sine: everything but
# the fundamental (notched out) against the whole output, in dB (floor -80).
#
# Checks: with LEVEL MATCH on, loudness moves by at most 1 LU on every
# programme signal; with CLIP on, no true peak above 0 dBFS. Near-duplicates:
# every pair of presets is compared over all these figures (clamped as above),
# so two presets that differ only in their stereo image or only above 5 kHz
# still tell apart;
# the pair whose largest difference is smallest is reported, and a pair counts
# as a near-duplicate when no figure differs by 1.5 dB or more, i.e. when no
# measurement tells them apart.
# Needs sox and awk. TOLVEX_KEEP=1 keeps the work folder.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
render="$build/tools/tolvex-render"
[ -x "$render" ] || { echo "No renderer at $render: build the tolvex-render target first." >&2; exit 1; }
for tool in sox awk; do
    command -v "$tool" > /dev/null || { echo "$tool is missing (apt-get install $tool)" >&2; exit 1; }
done
voiceFile=/usr/share/sounds/alsa/Front_Center.wav
[ -f "$voiceFile" ] || { echo "$voiceFile is missing (apt-get install alsa-utils)" >&2; exit 1; }

work="$(mktemp -d)"
trap '[ -n "${TOLVEX_KEEP:-}" ] || rm -rf "$work"' EXIT
rate=48000
programmes=(drums bass pink voice)
tones=(100 1000 5000)

# ------------------------------------------------------------- signals ---

makeDrums() {
    local d="$work/kit" parts=() t
    mkdir -p "$d"
    sox -n -r $rate -c 1 -b 24 "$d/kick.wav" synth 0.25 sine 160:45 fade l 0 0.25 0.24
    sox -R -n -r $rate -c 1 -b 24 "$d/noise.wav" synth 0.18 whitenoise gain -3 band 2000 1800 fade l 0 0.18 0.17
    sox -n -r $rate -c 1 -b 24 "$d/body.wav" synth 0.1 sine 190 fade l 0 0.1 0.09
    sox -m "$d/noise.wav" "$d/body.wav" "$d/snare.wav"
    sox -R -n -r $rate -c 1 -b 24 "$d/hat.wav" synth 0.05 whitenoise gain -3 highpass 7000 fade l 0 0.05 0.045 gain -8
    # One 2 s bar at 120 bpm: kick on 1 and 3, snare on 2 and 4, eighth-note hats.
    for t in 0 1.0; do sox "$d/kick.wav" "$d/k$t.wav" pad $t; parts+=("$d/k$t.wav"); done
    for t in 0.5 1.5; do sox "$d/snare.wav" "$d/s$t.wav" pad $t; parts+=("$d/s$t.wav"); done
    for t in 0 0.25 0.5 0.75 1.0 1.25 1.5 1.75; do sox "$d/hat.wav" "$d/h$t.wav" pad $t; parts+=("$d/h$t.wav"); done
    sox -m "${parts[@]}" "$d/bar.wav" trim 0 2
    sox "$d/bar.wav" -c 2 "$work/drums.wav" repeat 3 norm -6
}

makeBass() {
    local d="$work/notes" notes=() i=0 f
    mkdir -p "$d"
    for f in 55 65.41 73.42 82.41 55 49 55 73.42; do
        sox -n -r $rate -c 1 -b 24 "$d/n$i.wav" synth 0.5 sawtooth $f gain -6 lowpass 1200 fade 0.005 0.5 0.05
        notes+=("$d/n$i.wav"); i=$((i + 1))
    done
    sox "${notes[@]}" -c 2 "$work/bass.wav" repeat 1 norm -6
}

makeSignals() {
    makeDrums
    makeBass
    # Two halves of one seeded noise as left and right: unrelated channels.
    sox -R -n -r $rate -c 1 -b 24 "$work/pink16.wav" synth 16 pinknoise
    sox "$work/pink16.wav" "$work/pinkL.wav" trim 0 8
    sox "$work/pink16.wav" "$work/pinkR.wav" trim 8 8
    sox -M "$work/pinkL.wav" "$work/pinkR.wav" "$work/pink.wav" norm -6
    sox "$voiceFile" -r $rate -c 2 -b 24 "$work/voice.wav" repeat 4 norm -6
    for f in "${tones[@]}"; do sox -n -r $rate -c 2 -b 24 "$work/tone$f.wav" synth 3 sine $f gain -12; done
}

# ------------------------------------------------------------ measures ---

# RMS level (dB) of the file's both channels, after the given sox effects.
rmsDb() { local file="$1"; shift; sox "$file" -n "$@" stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'; }
peakDb() { sox "$1" -n stats 2>&1 | awk '/^Pk lev dB/ { print $4 }'; }
crestDb() { awk -v p="$(peakDb "$1")" -v r="$(rmsDb "$1")" 'BEGIN { printf "%.2f", p - r }'; }

# Harmonic energy against the whole signal: the fundamental f notched out,
# the first second (the curves and LIFT settling) left out.
harmonicDb() {
    local file="$1" f="$2"
    local all rest
    all="$(rmsDb "$file" trim 1)"
    rest="$(rmsDb "$file" bandreject $f 2q bandreject $f 2q bandreject $f 2q bandreject $f 2q trim 1)"
    awk -v a="$all" -v r="$rest" 'BEGIN { h = r - a; if (h < -80) h = -80; printf "%.1f", h }'
}

bandDb() { rmsDb "$1" sinc "$2"; }

# Side minus mid level (dB) of a stereo file, after the given sox effects:
# how wide it is.
widthDb() {
    local file="$1"; shift
    awk -v s="$(rmsDb "$file" remix 1v0.5,2v-0.5 "$@")" -v m="$(rmsDb "$file" remix 1v0.5,2v0.5 "$@")" 'BEGIN { printf "%.2f", s - m }'
}

# tolvex-render's summary figures: loudness in, loudness out, true peak out.
summaryFigures() {
    awk '/^  loudness/ { li = $3; lo = $6 } /^  true peak/ { tp = $7 } END { print li, lo, tp }' "$1"
}

renderWith() { # preset input output summary
    "$render" --quiet --float --quality x2 --preset "$1" "$2" -o "$3" > "$4"
}

presetFile() { grep -l "presetName=\"$1\"" "$root"/resources/presets/*.txpreset | head -n 1; }
isOn() { grep -q "id=\"$2\" value=\"1\"" "$1" && echo on || echo off; }

# --------------------------------------------------------------- main ---

makeSignals
for s in "${programmes[@]}"; do echo "$s $(crestDb "$work/$s.wav")"; done > "$work/crest-in"
bands=(-200 200-3000 3000-8000 8000)
pinkBands() { local b; for b in "${bands[@]}"; do printf '%s ' "$(bandDb "$1" $b)"; done; }
pinkIn="$(pinkBands "$work/pink.wav")"
# Width of the pink noise over everything and above 5 kHz; the voice's
# presence (3-8 kHz) and air (above 8 kHz).
pinkWidth() { printf '%s %s' "$(widthDb "$1")" "$(widthDb "$1" sinc 5000)"; }
voiceTop() { printf '%s %s' "$(bandDb "$1" 3000-8000)" "$(bandDb "$1" 8000)"; }
widthIn="$(pinkWidth "$work/pink.wav")"
voiceIn="$(voiceTop "$work/voice.wav")"
changes() { awk -v i="$1" -v o="$2" 'BEGIN { n = split (i, a, " "); split (o, b, " ");
                                              for (k = 1; k <= n; k++) printf "%s%.1f", (k > 1 ? "\t" : ""), b[k] - a[k] }'; }

rows="$work/rows.tsv"
: > "$rows"
"$render" --list-presets > "$work/bank.tsv"
while IFS=$'\t' read -r category name; do
    file="$(presetFile "$name")"
    line="$category"$'\t'"$name"$'\t'"$(isOn "$file" match)"$'\t'"$(isOn "$file" clip)"
    for s in "${programmes[@]}"; do
        renderWith "$name" "$work/$s.wav" "$work/out.wav" "$work/summary"
        read -r li lo tp < <(summaryFigures "$work/summary")
        ci="$(awk -v s=$s '$1 == s { print $2 }' "$work/crest-in")"
        co="$(crestDb "$work/out.wav")"
        line+=$'\t'"$li"$'\t'"$lo"$'\t'"$tp"$'\t'"$(awk -v a="$co" -v b="$ci" 'BEGIN { printf "%.2f", a - b }')"
        case "$s" in
            pink) pinkOut="$(pinkBands "$work/out.wav")"; widthOut="$(pinkWidth "$work/out.wav")" ;;
            voice) voiceOut="$(voiceTop "$work/out.wav")" ;;
        esac
    done
    line+=$'\t'"$(changes "$pinkIn" "$pinkOut")"$'\t'"$(changes "$widthIn" "$widthOut")"$'\t'"$(changes "$voiceIn" "$voiceOut")"
    for f in "${tones[@]}"; do
        renderWith "$name" "$work/tone$f.wav" "$work/out.wav" "$work/summary"
        line+=$'\t'"$(harmonicDb "$work/out.wav" $f)"
    done
    echo "$line" >> "$rows"
    echo "rendered: $name" >&2
done < "$work/bank.tsv"

awk -F '\t' -v signals="${programmes[*]}" -v tones="${tones[*]}" '
function abs(x) { return x < 0 ? -x : x }
BEGIN { ns = split (signals, sig, " "); nt = split (tones, tone, " ") }
{
    n++; cat[n] = $1; name[n] = $2; match_[n] = $3; clip[n] = $4
    c = 5
    for (s = 1; s <= ns; s++) { li[n, s] = $c; lo[n, s] = $(c + 1); tp[n, s] = $(c + 2); dc[n, s] = $(c + 3); c += 4 }
    for (b = 1; b <= 4; b++) band[n, b] = $(c++)
    for (w = 1; w <= 2; w++) width[n, w] = $(c++)
    for (v = 1; v <= 2; v++) voice[n, v] = $(c++)
    for (t = 1; t <= nt; t++) h[n, t] = $(c++)
}
END {
    print "# Factory presets: what each one does\n"
    print "Rendered at x2 by `bench/presets/sound-table.sh`. Programme signals peak at -6 dBFS;"
    print "ΔLU: loudness out minus in; TP: true peak of the output; Δcrest: change of the crest factor.\n"
    print "## Loudness, true peak and crest factor\n"
    printf "| Category | Preset | MATCH | CLIP |"
    for (s = 1; s <= ns; s++) printf " %s LUFS in → out (ΔLU) | %s TP | %s Δcrest |", sig[s], sig[s], sig[s]
    print ""
    printf "|---|---|---|---|"; for (s = 1; s <= ns; s++) printf "---|---|---|"; print ""
    for (i = 1; i <= n; i++) {
        printf "| %s | %s | %s | %s |", cat[i], name[i], match_[i], clip[i]
        for (s = 1; s <= ns; s++) printf " %.1f → %.1f (%+.1f) | %.1f | %+.1f |", li[i, s], lo[i, s], lo[i, s] - li[i, s], tp[i, s], dc[i, s]
        print ""
    }
    print "\n## Where the energy goes\n"
    print "Pink noise: change of energy per band (dB). Sines at -12 dBFS: harmonic energy against the whole output (dB; floor -80).\n"
    printf "| Preset | pink < 200 Hz | pink 200 Hz–3 kHz | pink 3–8 kHz | pink > 8 kHz |"
    for (t = 1; t <= nt; t++) printf " harmonics at %s Hz |", tone[t]
    print ""
    printf "|---|---|---|---|---|"; for (t = 1; t <= nt; t++) printf "---|"; print ""
    for (i = 1; i <= n; i++) {
        printf "| %s | %+.1f | %+.1f | %+.1f | %+.1f |", name[i], band[i, 1], band[i, 2], band[i, 3], band[i, 4]
        for (t = 1; t <= nt; t++) printf " %.1f |", h[i, t]
        print ""
    }
    print "\n## Stereo image and top band\n"
    print "Pink noise with unrelated channels: change of the side level minus change of the mid level (dB; positive: wider)."
    print "Voice: change of energy from 3 to 8 kHz (presence) and above 8 kHz (air) (dB).\n"
    print "| Preset | width, all | width > 5 kHz | voice 3–8 kHz | voice > 8 kHz |"
    print "|---|---|---|---|---|"
    for (i = 1; i <= n; i++) printf "| %s | %+.1f | %+.1f | %+.1f | %+.1f |\n", name[i], width[i, 1], width[i, 2], voice[i, 1], voice[i, 2]
    print "\n## Checks\n"
    print "Near-duplicates: every pair of presets is compared over all the figures above (per programme signal ΔLU, true peak"
    print "and Δcrest; the four pink bands; the two widths; the voice'"'"'s two bands; the three harmonic figures, floors as shown)."
    print "A pair counts as a near-duplicate when no figure differs by 1.5 dB or more, i.e. when no measurement tells them apart.\n"
    bad = 0
    for (i = 1; i <= n; i++) for (s = 1; s <= ns; s++) {
        if (match_[i] == "on" && abs(lo[i, s] - li[i, s]) > 1.0) { printf "- FAIL: %s on %s changes loudness by %+.2f LU with LEVEL MATCH on\n", name[i], sig[s], lo[i, s] - li[i, s]; bad++ }
        if (clip[i] == "on" && tp[i, s] > 0.0) { printf "- FAIL: %s on %s peaks at %+.2f dBFS true peak with CLIP on\n", name[i], sig[s], tp[i, s]; bad++ }
    }
    # Figures of a preset, all in dB, for the comparison of pairs.
    best = 1e9
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
        d = 0
        for (s = 1; s <= ns; s++) { d = max2(d, abs((lo[i, s] - li[i, s]) - (lo[j, s] - li[j, s]))); d = max2(d, abs(dc[i, s] - dc[j, s])); d = max2(d, abs(tp[i, s] - tp[j, s])) }
        for (b = 1; b <= 4; b++) d = max2(d, abs(band[i, b] - band[j, b]))
        for (w = 1; w <= 2; w++) d = max2(d, abs(width[i, w] - width[j, w]))
        for (v = 1; v <= 2; v++) d = max2(d, abs(voice[i, v] - voice[j, v]))
        for (t = 1; t <= nt; t++) d = max2(d, abs(h[i, t] - h[j, t]))
        if (d < best) { best = d; bi = i; bj = j }
        if (d < 1.5) { printf "- NEAR-DUPLICATE: %s and %s differ by at most %.2f dB in every figure\n", name[i], name[j], d; bad++ }
    }
    printf "- Closest pair: %s and %s; their largest difference is %.1f dB.\n", name[bi], name[bj], best
    matched = 0; clipped = 0
    for (i = 1; i <= n; i++) { matched += match_[i] == "on"; clipped += clip[i] == "on" }
    printf "- %d presets; %d with LEVEL MATCH on, %d with CLIP on; %d failed checks.\n", n, matched, clipped, bad
}
function max2(a, b) { return a > b ? a : b }
' "$rows"
