# Tests of the settings file, themes, look-and-feel, views and editor. One
# binary over tests/settings, tests/look, tests/views and tests/editor; it
# links the plug-in's shared-code library.
file(GLOB TOLVEX_UI_TESTS CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/settings/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/look/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/editor/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/views/*.cpp)
# The allocation counter replaces malloc and friends in this executable; it
# counts only while a test holds a scope open.
add_executable(tolvex_ui_tests ${TOLVEX_UI_TESTS} ${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
target_include_directories(tolvex_ui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(tolvex_ui_tests PRIVATE tolvex_juce_consumer GTest::gtest tolvex_warnings)
target_compile_definitions(tolvex_ui_tests PRIVATE
    TOLVEX_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/snapshots")
gtest_discover_tests(tolvex_ui_tests DISCOVERY_TIMEOUT 60)
