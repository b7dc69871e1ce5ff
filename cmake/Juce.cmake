find_package(JUCE CONFIG REQUIRED)

# The plug-in formats built from the one processor and editor. The LV2 URI is
# permanent: host sessions and presets find the plug-in by it.
set(TOLVEX_PLUGIN_FORMATS VST3 LV2 Standalone)
set(TOLVEX_LV2_URI "https://ostravox.example/plugins/tolvex")
# The maker's homepage, named as the author's in the LV2 bundle
# (tools/package/pack-deb.sh names it in the Debian package too).
set(TOLVEX_HOMEPAGE "https://ostravox.example")

include(${CMAKE_CURRENT_LIST_DIR}/JuceVst3Fix.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/JuceLv2Fix.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/JuceStandaloneFix.cmake)
