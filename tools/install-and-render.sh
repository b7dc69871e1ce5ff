#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds what it installs (the VST3, LV2
# and standalone versions of Tolvex and tolvex-render; no tests, no
# benchmarks), installs the VST3 into ~/.vst3, the LV2 bundle into ~/.lv2, the
# standalone program and tolvex-render into ~/.local/bin, then renders a real
# recording through a characterful setting and says where the result is.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

step_names=()
step_seconds=()
step() {
    local name="$1"
    shift
    local start=$SECONDS
    "$@"
    step_names+=("$name")
    step_seconds+=($((SECONDS - start)))
}

install_all() {
    mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
    rm -rf "$HOME/.vst3/Tolvex.vst3" "$HOME/.lv2/Tolvex.lv2"
    cp -r "$TOLVEX_ARTEFACTS/VST3/Tolvex.vst3" "$HOME/.vst3/"
    cp -r "$TOLVEX_ARTEFACTS/LV2/Tolvex.lv2" "$HOME/.lv2/"
    install -m 755 "$TOLVEX_ARTEFACTS/Standalone/Tolvex" "$HOME/.local/bin/tolvex"
    cmake --install "$TOLVEX_BUILD" --prefix "$HOME/.local" > /dev/null
    echo "Installed the VST3 plug-in: $HOME/.vst3/Tolvex.vst3"
    echo "Installed the LV2 plug-in: $HOME/.lv2/Tolvex.lv2"
    echo "Installed the standalone program: $HOME/.local/bin/tolvex"
    echo "Installed the renderer: $HOME/.local/bin/tolvex-render"
}

input=/usr/share/sounds/alsa/Front_Center.wav
outdir="$HOME/tolvex-demo"
output="$outdir/Front_Center-tolvex.wav"

render_demo() {
    mkdir -p "$outdir"
    # Warm low end, bright presence, a little lift and the final clipper.
    "$HOME/.local/bin/tolvex-render" "$input" -o "$output" --quality x2 \
        --set lo_calor=12 --set lo_tipo=4 --set lo_fundir=40 \
        --set mid_calor=9 --set mid_tipo=3 --set mid_par=30 \
        --set hi_calor=15 --set hi_tipo=1 \
        --set levantar=4 --set lo_sub=30 --set clip=1 --set techo=-1
    echo "Rendered: $output"
}

step "packages" tolvex_install_packages "${TOLVEX_BUILD_PACKAGES[@]}"
step "configure" tolvex_configure OFF
step "build" tolvex_build "${TOLVEX_INSTALL_TARGETS[@]}"
step "install" install_all
step "render" render_demo

echo
echo "Time per step:"
total=0
for i in "${!step_names[@]}"; do
    printf '  %-10s %4d s\n' "${step_names[$i]}" "${step_seconds[$i]}"
    total=$((total + step_seconds[i]))
done
printf '  %-10s %4d s\n' "total" "$total"
tolvex_path_note
