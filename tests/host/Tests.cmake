# The plug-in's editor in a real window, through the framework's VST3 hosting.
# A binary of its own: it needs a display and runs under an Xvfb server that
# xvfb-run starts for this test alone.
add_executable(tolvex_host_editor_tests ${CMAKE_CURRENT_LIST_DIR}/HostEditorTest.cpp ${CMAKE_CURRENT_LIST_DIR}/Main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XServerSync.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/DesktopAtoms.cpp ${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
# The allocation counter replaces malloc and friends; the loaded plug-in module
# must resolve them to this executable's definitions.
target_link_options(tolvex_host_editor_tests PRIVATE -rdynamic)
target_include_directories(tolvex_host_editor_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
find_package(X11 REQUIRED)
target_link_libraries(tolvex_host_editor_tests PRIVATE tolvex_juce_consumer GTest::gtest X11::X11 tolvex_warnings)
add_dependencies(tolvex_host_editor_tests Tolvex_VST3)
target_compile_definitions(tolvex_host_editor_tests PRIVATE
    TOLVEX_VST3_PATH="$<TARGET_FILE_DIR:Tolvex_VST3>/../..")
add_test(NAME HostEditor.InARealWindow
         COMMAND ${TOLVEX_XVFB_RUN} -a -s "-screen 0 1920x1200x24" $<TARGET_FILE:tolvex_host_editor_tests>)
