# End-to-end tests of tolvex-render: they write audio files, run the built
# executable on them and read back what it wrote. They link the plug-in's
# shared-code library only for the framework's audio file classes.
file(GLOB TOLVEX_RENDER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(tolvex_render_tests ${TOLVEX_RENDER_TESTS})
target_link_libraries(tolvex_render_tests PRIVATE tolvex_juce_consumer GTest::gtest GTest::gtest_main tolvex_warnings)
target_compile_definitions(tolvex_render_tests PRIVATE TOLVEX_RENDER_PATH="$<TARGET_FILE:tolvex-render>"
    TOLVEX_FACTORY_PRESET_DIR="${CMAKE_SOURCE_DIR}/resources/presets")
add_dependencies(tolvex_render_tests tolvex-render)
gtest_discover_tests(tolvex_render_tests DISCOVERY_TIMEOUT 60 ${TOLVEX_TEST_PROPERTIES})
