# Tests of the settings file, themes, look-and-feel, views, editor and REAPER
# panel. One binary over tests/settings, tests/text, tests/look, tests/views,
# tests/editor and tests/reaper; it links the plug-in's shared-code library.
file(GLOB TOLVEX_UI_TESTS CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/settings/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/text/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/look/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/editor/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/views/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/reaper/*.cpp)
# The allocation counter replaces malloc and friends in this executable; it
# counts only while a test holds a scope open.
add_executable(tolvex_ui_tests ${TOLVEX_UI_TESTS} ${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/DesktopAtoms.cpp)
target_include_directories(tolvex_ui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
find_package(X11 REQUIRED)
target_link_libraries(tolvex_ui_tests PRIVATE tolvex_juce_consumer GTest::gtest X11::X11 tolvex_warnings)
target_compile_definitions(tolvex_ui_tests PRIVATE
    TOLVEX_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/snapshots"
    TOLVEX_FACTORY_PRESET_DIR="${CMAKE_SOURCE_DIR}/resources/presets")
gtest_discover_tests(tolvex_ui_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "-OnADisplay.*")
# Windows on the desktop (about box, theme window, pop-up menu) need a
# display: the OnADisplay suite runs under an Xvfb server of its own.
find_program(TOLVEX_XVFB_RUN xvfb-run REQUIRED)
add_test(NAME OnADisplay.WindowsOnTheDesktop
         COMMAND ${TOLVEX_XVFB_RUN} -a -s "-screen 0 1920x1200x24"
                 $<TARGET_FILE:tolvex_ui_tests> --gtest_filter=OnADisplay.*)
