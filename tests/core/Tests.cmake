# Processor-level tests and the host-level test. They link the plug-in's
# shared-code library, so the framework is not compiled again.
file(GLOB TOLVEX_CORE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(tolvex_core_tests ${TOLVEX_CORE_TESTS} ${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
target_include_directories(tolvex_core_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(tolvex_core_tests PRIVATE tolvex_juce_consumer GTest::gtest tolvex_warnings)
# The allocation counter replaces malloc and friends; the loaded plug-in module
# must resolve them to this executable's definitions.
target_link_options(tolvex_core_tests PRIVATE -rdynamic)
add_dependencies(tolvex_core_tests Tolvex_VST3)
target_compile_definitions(tolvex_core_tests PRIVATE
    TOLVEX_VST3_PATH="$<TARGET_FILE_DIR:Tolvex_VST3>/../..")
gtest_discover_tests(tolvex_core_tests DISCOVERY_TIMEOUT 120)
# The VST3 SDK's headers, for reading the module's factory directly: a system
# include, so their own warnings do not count as the test's.
target_include_directories(tolvex_core_tests SYSTEM PRIVATE ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
