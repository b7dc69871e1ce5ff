# The LV2 version beside the VST3: both built bundles loaded through the
# framework's hosting. The framework's LV2 host also scans ~/.lv2, so the test
# runs with a home folder of its own and finds only the bundle just built.
add_executable(tolvex_lv2_tests ${CMAKE_CURRENT_LIST_DIR}/Lv2Test.cpp ${CMAKE_SOURCE_DIR}/tests/core/Main.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
target_include_directories(tolvex_lv2_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(tolvex_lv2_tests PRIVATE tolvex_juce_consumer GTest::gtest tolvex_warnings)
# The allocation counter replaces malloc and friends; the loaded plug-in
# modules must resolve them to this executable's definitions.
target_link_options(tolvex_lv2_tests PRIVATE -rdynamic)
add_dependencies(tolvex_lv2_tests Tolvex_VST3 Tolvex_LV2)
target_compile_definitions(tolvex_lv2_tests PRIVATE
    TOLVEX_VST3_PATH="$<TARGET_FILE_DIR:Tolvex_VST3>/../.."
    TOLVEX_LV2_PATH="$<TARGET_FILE_DIR:Tolvex_LV2>"
    TOLVEX_LV2_URI="${TOLVEX_LV2_URI}")
set(_lv2_home ${CMAKE_CURRENT_BINARY_DIR}/lv2-home)
file(MAKE_DIRECTORY ${_lv2_home})
gtest_discover_tests(tolvex_lv2_tests DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "HOME=${_lv2_home}")
