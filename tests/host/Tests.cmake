# The plug-in's editor in a real window, through the framework's VST3 hosting.
# A binary of its own: unlike the core tests it exports none of its own
# framework symbols (no -rdynamic), so the loaded module keeps its own
# windowing code, as in a real host. It needs a display and runs under an
# Xvfb server that xvfb-run starts for this test alone.
add_executable(tolvex_host_editor_tests ${CMAKE_CURRENT_LIST_DIR}/HostEditorTest.cpp ${CMAKE_CURRENT_LIST_DIR}/Main.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/DesktopAtoms.cpp)
target_include_directories(tolvex_host_editor_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
find_package(X11 REQUIRED)
target_link_libraries(tolvex_host_editor_tests PRIVATE tolvex_juce_consumer GTest::gtest X11::X11 tolvex_warnings)
add_dependencies(tolvex_host_editor_tests Tolvex_VST3)
target_compile_definitions(tolvex_host_editor_tests PRIVATE
    TOLVEX_VST3_PATH="$<TARGET_FILE_DIR:Tolvex_VST3>/../..")
add_test(NAME HostEditor.InARealWindow
         COMMAND ${TOLVEX_XVFB_RUN} -a -s "-screen 0 1920x1200x24" $<TARGET_FILE:tolvex_host_editor_tests>)
