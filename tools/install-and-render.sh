#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Tolvex, installs the VST3 into
# ~/.vst3 and tolvex-render into ~/.local/bin, then renders a real recording
# through a characterful setting and says where the result is.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tolvex_install_packages
tolvex_build

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tolvex.vst3"
cp -r "$TOLVEX_BUILD/core/Tolvex_artefacts/Release/VST3/Tolvex.vst3" "$HOME/.vst3/"
cmake --install "$TOLVEX_BUILD" --prefix "$HOME/.local" > /dev/null
echo "Installed the plug-in: $HOME/.vst3/Tolvex.vst3"
echo "Installed the renderer: $HOME/.local/bin/tolvex-render"

input=/usr/share/sounds/alsa/Front_Center.wav
outdir="$HOME/tolvex-demo"
mkdir -p "$outdir"
output="$outdir/Front_Center-tolvex.wav"
# Warm low end, bright presence, a little lift and the final clipper.
"$HOME/.local/bin/tolvex-render" "$input" -o "$output" --quality x2 \
    --set lo_calor=12 --set lo_tipo=4 --set lo_fundir=40 \
    --set mid_calor=9 --set mid_tipo=3 --set mid_par=30 \
    --set hi_calor=15 --set hi_tipo=1 \
    --set levantar=4 --set lo_sub=30 --set clip=1 --set techo=-1
echo "Rendered: $output"
