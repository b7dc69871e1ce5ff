add_library(tolvex_warnings INTERFACE)
target_compile_options(tolvex_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-unused-parameter)

# A new warning in the project's own sources fails the build, so CI catches
# it. Only the project's own files get -Werror: the plug-in's shared-code
# target also compiles the framework's module sources (and the corrected
# framework copies in the build tree), whose warnings are not ours to fix.
# On by default with GCC, the compiler both commands use; the clang builds
# (fuzzing, the realtime sanitizer) warn about other things.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(_tolvex_werror_default ON)
else()
    set(_tolvex_werror_default OFF)
endif()
option(TOLVEX_WERROR "Treat warnings in the project's own sources as errors" ${_tolvex_werror_default})

# The targets defined in a folder and its subfolders.
function(_tolvex_targets_below dir out)
    get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(_sub IN LISTS _subdirs)
        _tolvex_targets_below("${_sub}" _below)
        list(APPEND _targets ${_below})
    endforeach()
    set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# Called once, after every target is defined: adds -Werror to the sources of
# the targets that take the project's warnings, where those sources are the
# project's own (in the source tree, outside the build tree).
function(tolvex_werror_on_project_sources)
    if(NOT TOLVEX_WERROR)
        return()
    endif()
    _tolvex_targets_below("${PROJECT_SOURCE_DIR}" _targets)
    foreach(_target IN LISTS _targets)
        get_target_property(_type ${_target} TYPE)
        if(_type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        get_target_property(_libs ${_target} LINK_LIBRARIES)
        if(NOT "tolvex_warnings" IN_LIST _libs)
            continue()
        endif()
        get_target_property(_sources ${_target} SOURCES)
        get_target_property(_dir ${_target} SOURCE_DIR)
        set(_own)
        foreach(_source IN LISTS _sources)
            if(_source MATCHES "^\\$<")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY "${_dir}" NORMALIZE OUTPUT_VARIABLE _path)
            cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${_path}" NORMALIZE _in_tree)
            cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${_path}" NORMALIZE _generated)
            if(_in_tree AND NOT _generated)
                list(APPEND _own "${_path}")
            endif()
        endforeach()
        if(_own)
            set_property(SOURCE ${_own} TARGET_DIRECTORY ${_target} APPEND PROPERTY COMPILE_OPTIONS -Werror)
        endif()
    endforeach()
endfunction()
