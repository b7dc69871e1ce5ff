#!/usr/bin/env bash
# common-test.sh: the messages of tools/common.sh that a newcomer meets.
# - Missing packages, not root and no sudo: the command stops with a message
#   that names the packages and how to install them, not "sudo: command not
#   found".
# - ~/.local/bin not on PATH: the install command's note says so and how to
#   add it; on PATH: no note.
set -uo pipefail
common="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)/common.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# A PATH with the system's programs but no sudo, and an id that says "not
# root".
mkdir -p "$scratch/bin"
ln -s /usr/bin/* "$scratch/bin/"
rm -f "$scratch/bin/sudo" "$scratch/bin/id"
printf '#!/bin/sh\necho 1000\n' > "$scratch/bin/id"
chmod +x "$scratch/bin/id"
output="$(PATH="$scratch/bin" /bin/bash -c "source '$common'; tolvex_install_packages dpkg tolvex-no-such-package" 2>&1)"
status=$?
[ "$status" -ne 0 ] || fail "went on without the missing package (status 0)"
grep -q "tolvex-no-such-package" <<< "$output" || fail "the message does not name the missing package: $output"
grep -q "su -c 'apt-get update && apt-get install --no-install-recommends tolvex-no-such-package'" <<< "$output" ||
    fail "the message does not say how to install it: $output"
grep -q "command not found" <<< "$output" && fail "a shell error instead of a message: $output"

# Nothing missing: no root needed, nothing said.
output="$(PATH="$scratch/bin" /bin/bash -c "source '$common'; tolvex_install_packages dpkg" 2>&1)"
[ $? -eq 0 ] && [ -z "$output" ] || fail "with nothing missing it said: $output"

# The PATH note, with and without ~/.local/bin on PATH, and with a profile
# that adds it at login.
home="$scratch/home"
mkdir -p "$home/.local/bin"
note="$(HOME="$home" PATH="/usr/bin:/bin" bash -c "source '$common'; tolvex_path_note")"
grep -q "$home/.local/bin is not on your PATH" <<< "$note" || fail "no note without ~/.local/bin on PATH: $note"
grep -qF 'export PATH="$HOME/.local/bin:$PATH"' <<< "$note" || fail "the note does not say how to add it: $note"
grep -q "Add this line to your ~/.profile" <<< "$note" || fail "without it in ~/.profile, the note does not say to add it: $note"
printf 'if [ -d "$HOME/.local/bin" ] ; then\n    PATH="$HOME/.local/bin:$PATH"\nfi\n' > "$home/.profile"
note="$(HOME="$home" PATH="/usr/bin:/bin" bash -c "source '$common'; tolvex_path_note")"
grep -q "Your ~/.profile adds it from your next login on" <<< "$note" || fail "the note ignores the profile that adds it: $note"
note="$(HOME="$home" PATH="/usr/bin:$home/.local/bin:/bin" bash -c "source '$common'; tolvex_path_note")"
[ -z "$note" ] || fail "a note although ~/.local/bin is on PATH: $note"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "All checks passed."
