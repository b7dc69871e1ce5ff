#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tolvex_install_packages
tolvex_build
ctest --test-dir "$TOLVEX_BUILD" --output-on-failure -j"$(nproc)"
