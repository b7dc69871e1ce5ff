#!/usr/bin/env bash
# run-standalone.sh PROGRAM CLOSE_WINDOW close|interrupt
#
# Starts the standalone program (under the display the caller provides, with
# a home folder of its own), checks that it is still running after a few
# seconds (and, on a machine without a sound card, that it says no audio
# device is open), asks it to quit (its window's close request, or Ctrl-C) and checks
# that it ends by itself with exit code 0 after its normal shutdown, which
# stores the window position (and, when closed, the plug-in state) in its
# settings file.
set -u
program="$1"
close_window="$2"
how="$3"

home="$(mktemp -d)"
log="$home/output.log"
trap 'rm -rf "$home"' EXIT

HOME="$home" "$program" > "$log" 2>&1 &
pid=$!

fail() {
    echo "FAILED: $*"
    echo "--- program output ---"
    cat "$log"
    kill -KILL "$pid" 2> /dev/null
    exit 1
}

sleep 4
kill -0 "$pid" 2> /dev/null || fail "the program ended on its own before being asked to quit"

# Without a sound card it says that nothing plays.
if [ ! -e /dev/snd ]; then
    grep -q "no audio device is open" "$log" || fail "no word that no audio device is open"
fi

case "$how" in
    close) "$close_window" Tolvex || fail "could not close the window titled Tolvex" ;;
    interrupt) kill -INT "$pid" ;;
    *) fail "unknown way to quit: $how" ;;
esac

for _ in $(seq 150); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2> /dev/null && fail "still running 15 s after being asked to quit"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"

settings="$home/.config/Tolvex.settings"
[ -f "$settings" ] || fail "no settings file written at shutdown"
grep -q 'name="windowX"' "$settings" || fail "the window's shutdown did not run (no windowX in $settings)"
if [ "$how" = close ]; then
    grep -q 'name="filterState"' "$settings" || fail "closing the window did not store the plug-in state"
fi
echo "--- program output ---"
cat "$log"
echo "quit cleanly ($how)"
