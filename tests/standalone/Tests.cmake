# The standalone program: its player and window in-process (with a test audio
# device), and the built program itself started and asked to quit. Both need
# a display and run under an Xvfb server of their own; neither needs a sound
# card.
add_executable(tolvex_standalone_tests ${CMAKE_CURRENT_LIST_DIR}/HolderTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/Main.cpp ${CMAKE_SOURCE_DIR}/tests/support/DesktopAtoms.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
target_include_directories(tolvex_standalone_tests BEFORE PRIVATE ${TOLVEX_JUCE_OVERRIDE_DIR})
target_include_directories(tolvex_standalone_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/editor)
target_link_libraries(tolvex_standalone_tests PRIVATE tolvex_juce_consumer GTest::gtest X11::X11 tolvex_warnings)
add_test(NAME Standalone.PlayerAndWindow
         COMMAND ${TOLVEX_XVFB_RUN} -a -s "-screen 0 1920x1200x24" $<TARGET_FILE:tolvex_standalone_tests>)
set_tests_properties(Standalone.PlayerAndWindow PROPERTIES ENVIRONMENT "HOME=${CMAKE_CURRENT_BINARY_DIR}/standalone-home")

add_executable(tolvex_close_window ${CMAKE_CURRENT_LIST_DIR}/CloseWindow.cpp)
target_link_libraries(tolvex_close_window PRIVATE X11::X11 tolvex_warnings)
add_dependencies(tolvex_close_window Tolvex_Standalone)
foreach(_how close interrupt)
    add_test(NAME Standalone.StartsWithoutASoundCardAndQuitsOn_${_how}
             COMMAND ${TOLVEX_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                     bash ${CMAKE_CURRENT_LIST_DIR}/run-standalone.sh
                     $<TARGET_FILE:Tolvex_Standalone> $<TARGET_FILE:tolvex_close_window> ${_how})
    set_tests_properties(Standalone.StartsWithoutASoundCardAndQuitsOn_${_how} PROPERTIES TIMEOUT 120)
endforeach()
