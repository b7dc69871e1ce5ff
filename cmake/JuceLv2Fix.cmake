# Two faults of JUCE 7.0.5's LV2 wrapper, corrected in a copy of its client
# file:
# - It refuses to start unless the host offers the "bounded block length"
#   feature, and declares that feature required in the bundle, although it
#   also requires the host's maximum block length option, which bounds every
#   block by itself. Hosts that give the option but not the feature (Debian's
#   lv2file, for one) could not load the plug-in. The copy accepts either and
#   declares the feature optional.
# - The bundle lists the choices of a choice parameter (TIPO, M/S, quality)
#   with normalised values (0 to 1) while the parameter's range, its default
#   and the values hosts send are in the parameter's own units (0 to the
#   number of choices - 1): hosts showed and chose the wrong entries. The copy
#   writes each choice's value in the parameter's units.
# - The bundle names the author's homepage and mail address from the
#   framework's company website and e-mail settings, and with those empty it
#   writes empty links (`foaf:homepage <>`), which LV2 tools resolve to the
#   bundle's own file. Those settings would also fill the VST3 module's
#   factory information, which stays empty, so the copy writes the project's
#   homepage and leaves the mail address out.
#
# The wrapper's source includes the client file with a relative path, so the
# copy is compiled through a wrapper source of our own that replaces the
# framework's one in the LV2 target (tolvex_use_corrected_lv2_wrapper). The
# configure step fails if an expected line is gone, so a JUCE update cannot
# silently drop (or no longer need) the fix.
set(_lv2_client_src "${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
set(_lv2_client_dst "${TOLVEX_JUCE_OVERRIDE_DIR}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
set(_lv2_wrapper_src "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
set(_lv2_wrapper_dst "${TOLVEX_JUCE_OVERRIDE_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")

# Replaces the one occurrence of `old` in the variable `var`; fails loudly if
# there is none or more than one.
function(tolvex_replace_once var old new file)
    string(FIND "${${var}}" "${old}" _first)
    string(FIND "${${var}}" "${old}" _last REVERSE)
    if(_first EQUAL -1 OR NOT _first EQUAL _last)
        message(FATAL_ERROR "The expected line '${old}' was not found exactly once in ${file}. "
                            "The JUCE version changed: check whether the fix in ${CMAKE_CURRENT_FUNCTION_LIST_FILE} "
                            "is still needed and update or drop it.")
    endif()
    string(REPLACE "${old}" "${new}" _text "${${var}}")
    set(${var} "${_text}" PARENT_SCOPE)
endfunction()

file(READ "${_lv2_client_src}" _lv2_client_text)
tolvex_replace_once(_lv2_client_text
    [=[const auto boundedBlockLength = hasFeature (features, LV2_BUF_SIZE__boundedBlockLength);]=]
    [=[const auto boundedBlockLength = hasFeature (features, LV2_BUF_SIZE__boundedBlockLength) || hasFeature (features, LV2_OPTIONS__options);]=]
    "${_lv2_client_src}")
tolvex_replace_once(_lv2_client_text
    [=["\t\tlv2:hardRTCapable ;\n"]=]
    [=["\t\tlv2:hardRTCapable ,\n" "\t\tbufs:boundedBlockLength ;\n"]=]
    "${_lv2_client_src}")
tolvex_replace_once(_lv2_client_text
    [=["\t\topts:options ,\n"]=]
    [=["\t\topts:options ;\n"]=]
    "${_lv2_client_src}")
tolvex_replace_once(_lv2_client_text
    [=["\t\tbufs:boundedBlockLength ;\n";]=]
    [=[;]=]
    "${_lv2_client_src}")
tolvex_replace_once(_lv2_client_text
    [=["\t\trdf:value " << value << " ;\n"]=]
    [=["\t\trdf:value " << (dynamic_cast<const RangedAudioParameter*> (&param) != nullptr ? dynamic_cast<const RangedAudioParameter*> (&param)->convertFrom0to1 (value) : value) << " ;\n"]=]
    "${_lv2_client_src}")
tolvex_replace_once(_lv2_client_text
    [=["\t\tfoaf:homepage <" JucePlugin_ManufacturerWebsite "> ;\n"]=]
    "\"\\t\\tfoaf:homepage <${TOLVEX_HOMEPAGE}> ;\\n\""
    "${_lv2_client_src}")
tolvex_replace_once(_lv2_client_text
    [=["\t\tfoaf:mbox <" JucePlugin_ManufacturerEmail "> ;\n"]=]
    ""
    "${_lv2_client_src}")
file(WRITE "${_lv2_client_dst}.tmp" "${_lv2_client_text}")
configure_file("${_lv2_client_dst}.tmp" "${_lv2_client_dst}" COPYONLY)

file(READ "${_lv2_wrapper_src}" _lv2_wrapper_text)
tolvex_replace_once(_lv2_wrapper_text
    [=[#include "LV2/juce_LV2_Client.cpp"]=]
    [=[#include "LV2/juce_LV2_Client.cpp" // the corrected copy beside this file]=]
    "${_lv2_wrapper_src}")
file(WRITE "${_lv2_wrapper_dst}.tmp" "${_lv2_wrapper_text}")
configure_file("${_lv2_wrapper_dst}.tmp" "${_lv2_wrapper_dst}" COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_lv2_client_src}" "${_lv2_wrapper_src}")

# Compiles the LV2 target from the corrected copy instead of the framework's
# wrapper source. Debian's framework build also falls back to the plug-in's
# name as the LV2 URI unless the URI is defined before the wrapper reads its
# generated header, so it is defined for the wrapper here.
function(tolvex_use_corrected_lv2_wrapper target uri)
    set_source_files_properties("${_lv2_wrapper_src}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE "${_lv2_wrapper_dst}")
    target_compile_definitions(${target} PRIVATE JucePlugin_LV2URI="${uri}")
endfunction()
