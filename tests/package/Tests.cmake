# The Debian package: packed from this build by the same script as
# tools/make-deb.sh uses (a fixture, so it is packed once), installed into a
# scratch root, its plug-ins put through the host-level tests, then purged.
set(_package_dir ${CMAKE_CURRENT_BINARY_DIR}/package)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _package_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
add_test(NAME Package.Pack
         COMMAND bash ${PROJECT_SOURCE_DIR}/tools/package/pack-deb.sh ${CMAKE_BINARY_DIR} ${_package_dir})
set_tests_properties(Package.Pack PROPERTIES FIXTURES_SETUP tolvex_package)
add_test(NAME Package.InstallsPassesTheHostTestsAndPurges
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package-test.sh
                 ${_package_dir}/tolvex_${PROJECT_VERSION}_${_package_arch}.deb
                 $<TARGET_FILE:tolvex_core_tests> $<TARGET_FILE:tolvex_lv2_tests>)
set_tests_properties(Package.InstallsPassesTheHostTestsAndPurges PROPERTIES FIXTURES_REQUIRED tolvex_package)
