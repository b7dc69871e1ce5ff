#!/usr/bin/env bash
# The source folders stand as floors; a file may include headers from its own
# floor and those below it, never from one above. The processor creating its
# editor and REAPER panel (core/PluginProcessor.cpp) is the one exception: it
# is where the plug-in is put together.
#
# Includes are written without folders and found through the include path, so
# each one is resolved the way the compiler does: the including file's own
# folder first, then the shared code's include path in its order. Headers
# found in none of them (the framework's, generated ones) are not checked.
# Prints every include that runs up a floor and fails when there is one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

floors=(engine core settings text look views editor reaper)
search_order=(core settings text look views editor reaper engine)
allowed_upwards=("core/PluginProcessor.cpp")

floor_of() {
    local i
    for i in "${!floors[@]}"; do
        [ "${floors[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

resolve() { # resolve FOLDER HEADER -> the folder the header is found in
    local own="$1" header="$2" dir
    [ -f "$own/$header" ] && { echo "$own"; return; }
    for dir in "${search_order[@]}"; do
        [ -f "$dir/$header" ] && { echo "$dir"; return; }
    done
}

faults=0
checked=0
for folder in "${floors[@]}"; do
    for file in "$folder"/*.h "$folder"/*.cpp; do
        [ -f "$file" ] || continue
        exempt=0
        for e in "${allowed_upwards[@]}"; do [ "$file" = "$e" ] && exempt=1; done
        while IFS= read -r header; do
            checked=$((checked + 1))
            target="$(resolve "$folder" "$header")"
            [ -n "$target" ] || continue
            if [ "$(floor_of "$target")" -gt "$(floor_of "$folder")" ] && [ "$exempt" -eq 0 ]; then
                echo "$file includes $target/$header, a floor above $folder/"
                faults=$((faults + 1))
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    done
done

if [ "$faults" -gt 0 ]; then
    echo "$faults include(s) run up a floor (floors from the ground: ${floors[*]})"
    exit 1
fi
echo "All $checked includes stay on their floor or below (${floors[*]})"
