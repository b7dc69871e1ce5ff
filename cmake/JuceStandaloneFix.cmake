# JUCE 7.0.5's standalone wrapper drops the error from opening the audio
# device: on a machine without a sound card (or whose device is busy) the
# program opens, plays nothing and says nothing. The corrected copy of its
# window header says on the standard error output that no audio device is
# open, why, and where to choose one.
#
# The wrapper's source includes the application file, and that the window
# header, with relative paths, so all three are copied side by side into the
# build tree (their other relative includes pointed at the framework's
# module) and the copied source replaces the framework's one in the
# standalone target (tolvex_use_corrected_standalone_wrapper). The configure
# step fails if an expected line is gone, so a JUCE update cannot silently
# drop (or no longer need) the fix. Uses tolvex_replace_once from
# JuceLv2Fix.cmake.
set(_sa_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(_sa_out "${TOLVEX_JUCE_OVERRIDE_DIR}/juce_audio_plugin_client")
set(_sa_wrapper_src "${_sa_dir}/juce_audio_plugin_client_Standalone.cpp")
set(_sa_wrapper_dst "${_sa_out}/juce_audio_plugin_client_Standalone.cpp")

# Writes the copy of one file (its text in `text`); relative includes of the
# module's utility folder then point at the framework.
function(tolvex_write_standalone_copy name text)
    string(REGEX REPLACE "#include \"\\.\\./utility/([^\"]+)\"" "#include <juce_audio_plugin_client/utility/\\1>" _text "${text}")
    file(WRITE "${_sa_out}/${name}.tmp" "${_text}")
    configure_file("${_sa_out}/${name}.tmp" "${_sa_out}/${name}" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_sa_dir}/${name}")
endfunction()

file(READ "${_sa_wrapper_src}" _sa_text)
tolvex_replace_once(_sa_text
    [=[#include "Standalone/juce_StandaloneFilterApp.cpp"]=]
    [=[#include "Standalone/juce_StandaloneFilterApp.cpp" // the copy beside this file]=]
    "${_sa_wrapper_src}")
tolvex_write_standalone_copy(juce_audio_plugin_client_Standalone.cpp "${_sa_text}")

file(READ "${_sa_dir}/Standalone/juce_StandaloneFilterApp.cpp" _sa_text)
tolvex_replace_once(_sa_text
    [=[#include "juce_StandaloneFilterWindow.h"]=]
    [=[#include "juce_StandaloneFilterWindow.h" // the corrected copy beside this file]=]
    "${_sa_dir}/Standalone/juce_StandaloneFilterApp.cpp")
tolvex_write_standalone_copy(Standalone/juce_StandaloneFilterApp.cpp "${_sa_text}")

file(READ "${_sa_dir}/Standalone/juce_StandaloneFilterWindow.h" _sa_text)
tolvex_replace_once(_sa_text
    [=[        deviceManager.initialise (enableAudioInput ? inputChannels : 0,]=]
    [=[        const auto audioDeviceError = deviceManager.initialise (enableAudioInput ? inputChannels : 0,]=]
    "${_sa_dir}/Standalone/juce_StandaloneFilterWindow.h")
tolvex_replace_once(_sa_text
    [=[                                  preferredSetupOptions);]=]
    [=[                                  preferredSetupOptions);
        if (deviceManager.getCurrentAudioDevice() == nullptr)
            Logger::writeToLog (String (JucePlugin_Name) + ": no audio device is open ("
                                + (audioDeviceError.isNotEmpty() ? audioDeviceError : String ("none was found"))
                                + "), so nothing plays. Choose one with the Options button, under Audio/MIDI Settings.");]=]
    "${_sa_dir}/Standalone/juce_StandaloneFilterWindow.h")
tolvex_write_standalone_copy(Standalone/juce_StandaloneFilterWindow.h "${_sa_text}")

# Compiles the standalone target from the copies instead of the framework's
# wrapper source.
function(tolvex_use_corrected_standalone_wrapper target)
    set_source_files_properties("${_sa_wrapper_src}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE "${_sa_wrapper_dst}")
endfunction()
