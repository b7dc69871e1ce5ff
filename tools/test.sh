#!/usr/bin/env bash
# Installs what is missing (the test and benchmark packages too), builds
# everything into the same build folder as the install command, reusing what
# it compiled, and runs all tests.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tolvex_install_packages "${TOLVEX_BUILD_PACKAGES[@]}" "${TOLVEX_TEST_PACKAGES[@]}"
tolvex_configure ON
tolvex_build
ctest --test-dir "$TOLVEX_BUILD" --output-on-failure -j"$(nproc)"
