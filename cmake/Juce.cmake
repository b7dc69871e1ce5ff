find_package(JUCE CONFIG REQUIRED)

# The plug-in formats built from the one processor and editor. The LV2 URI is
# permanent: host sessions and presets find the plug-in by it.
set(TOLVEX_PLUGIN_FORMATS VST3 LV2 Standalone)
set(TOLVEX_LV2_URI "https://ostravox.example/plugins/tolvex")

include(${CMAKE_CURRENT_LIST_DIR}/JuceVst3Fix.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/JuceLv2Fix.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/JuceStandaloneFix.cmake)
