# JUCE 7.0.5's VST3 wrapper copies a per-bus channel mapping (which owns a
# std::vector) on every process call, so every audio block allocates on the
# audio thread. The wrapper includes the header with angle brackets and the
# header includes nothing itself, so a corrected copy placed first on the
# include path replaces it. The configure step fails if the line is gone, so a
# JUCE update cannot silently drop (or no longer need) the fix.
set(_vst3_common_src "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
set(TOLVEX_JUCE_OVERRIDE_DIR "${CMAKE_BINARY_DIR}/juce_override")
set(_vst3_common_dst "${TOLVEX_JUCE_OVERRIDE_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")

file(READ "${_vst3_common_src}" _vst3_common_text)
set(_copy_line "const auto mapping = map[busIndex];")
string(FIND "${_vst3_common_text}" "${_copy_line}" _pos)
if(_pos EQUAL -1)
    message(FATAL_ERROR "The expected line '${_copy_line}' was not found in ${_vst3_common_src}. "
                        "The JUCE version changed: check whether the wrapper still copies the mapping "
                        "and update or drop cmake/JuceVst3Fix.cmake.")
endif()
string(REPLACE "${_copy_line}" "const auto& mapping = map[busIndex];" _vst3_common_text "${_vst3_common_text}")
file(WRITE "${_vst3_common_dst}.tmp" "${_vst3_common_text}")
configure_file("${_vst3_common_dst}.tmp" "${_vst3_common_dst}" COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vst3_common_src}")
