# Sourced by the LV2 benchmark scripts: lays out a folder for lv2file with a
# copy of the built Tolvex bundle and a bundle of presets that hold saved
# states of it. The LV2 version takes its settings only as a saved state (it
# has no control port per parameter), so the benchmarks set them this way.
#
#   tolvex_lv2_layout BUNDLE DIR   copies BUNDLE into DIR, sets tolvex_lv2_uri
#                                  to the plug-in's URI and starts DIR's
#                                  preset bundle
#   tolvex_lv2_preset DIR NAME PARAMS
#                                  adds preset NAME holding the <PARAM .../>
#                                  elements in PARAMS (every other parameter
#                                  at its default)
# Then LV2_PATH=DIR and `lv2file -P NAME ... "$tolvex_lv2_uri"`.

# A saved state of the plug-in ("VC2!", the text's length as 32 bits, little
# endian, the XML text and a zero byte) in the form the LV2 version stores it:
# the framework's own base64 text ("<byte count>.<digits>", six bits per
# digit, least significant bits first, digits from its own alphabet).
tolvex_lv2_state_text() {
    local xml="$1"
    local n=$((${#xml} + 1))
    {
        printf 'VC2!'
        printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $(((n >> 8) & 255)))"
        printf "\\x$(printf %02x $(((n >> 16) & 255)))\\x$(printf %02x $(((n >> 24) & 255)))"
        printf '%s\0' "$xml"
    } | od -An -v -tu1 | awk -v digits='.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+' '
        { for (i = 1; i <= NF; ++i) bytes[n++] = $i }
        END {
            out = n "."
            for (c = 0; c < int((n * 8 + 5) / 6); ++c) {
                v = 0
                for (k = 0; k < 6; ++k) {
                    bit = c * 6 + k
                    if (int(bit / 8) < n && int(bytes[int(bit / 8)] / 2 ^ (bit % 8)) % 2 == 1)
                        v += 2 ^ k
                }
                out = out substr(digits, v + 1, 1)
            }
            print out
        }'
}

tolvex_lv2_layout() {
    local bundle="$1" dir="$2"
    [ -f "$bundle/manifest.ttl" ] || { echo "No LV2 bundle at $bundle: build the Tolvex_LV2 target first." >&2; return 1; }
    # The plug-in's URI, as the bundle declares it.
    tolvex_lv2_uri="$(sed -n 's/^<\(https\?:[^>]*\)>$/\1/p' "$bundle/manifest.ttl" | head -n 1)"
    [ -n "$tolvex_lv2_uri" ] || { echo "No plug-in URI in $bundle/manifest.ttl" >&2; return 1; }
    mkdir -p "$dir/tolvex-bench.lv2"
    cp -r "$bundle" "$dir/"
    # The presets sit in the bundle's manifest itself: lv2file reads only the
    # manifests of the bundles it finds.
    {
        echo '@prefix lv2: <http://lv2plug.in/ns/lv2core#> .'
        echo '@prefix pset: <http://lv2plug.in/ns/ext/presets#> .'
        echo '@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .'
        echo '@prefix state: <http://lv2plug.in/ns/ext/state#> .'
    } > "$dir/tolvex-bench.lv2/manifest.ttl"
}

tolvex_lv2_preset() {
    local dir="$1" name="$2" params="$3"
    cat >> "$dir/tolvex-bench.lv2/manifest.ttl" <<EOF
<urn:tolvex-bench:$name> a pset:Preset ;
    lv2:appliesTo <$tolvex_lv2_uri> ;
    rdfs:label "$name" ;
    state:state [ <$tolvex_lv2_uri:StateString> "$(tolvex_lv2_state_text "<TOLVEX stateVersion=\"2\">$params</TOLVEX>")" ] .
EOF
}
