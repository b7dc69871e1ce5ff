#!/usr/bin/env bash
# The open editor's share of a core in a real window, under an X server of
# its own (see bench/host/EditorCpu.cpp):
#
#   bash bench/host/editor-cpu.sh [BUILD_DIR [--rounds N] [--refresh HZ] [SECONDS [WIDTH...]]]
#
# Builds nothing: build the tolvex_editor_cpu target first (it builds the
# VST3 it loads). Defaults: build/, 3 rounds of 10 s per window, 1000 and
# 2000 px.
set -euo pipefail
build="${1:-build}"
shift || true
exec xvfb-run -a -s "-screen 0 2560x1600x24" "$build/bench/tolvex_editor_cpu" "$@"
