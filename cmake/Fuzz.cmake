# -DTOLVEX_FUZZ=ON builds the libFuzzer targets in tests/fuzz. libFuzzer comes
# with clang only; every target (the framework included) is then instrumented
# for coverage feedback and AddressSanitizer. Not part of the normal build.
option(TOLVEX_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
set(TOLVEX_FUZZ_ENABLED OFF)
if(TOLVEX_FUZZ)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        set(TOLVEX_FUZZ_ENABLED ON)
        add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g)
        add_link_options(-fsanitize=address)
    else()
        message(WARNING "TOLVEX_FUZZ needs clang; the fuzz targets are not built")
    endif()
endif()
