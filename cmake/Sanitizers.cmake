# -DTOLVEX_SANITIZE="address;undefined" or "thread": applied to every target
# of the project (JUCE's modules included, so the framework is instrumented too).
set(TOLVEX_SANITIZE "" CACHE STRING "Sanitizers to build with: address;undefined or thread")
if(TOLVEX_SANITIZE)
    list(JOIN TOLVEX_SANITIZE "," _tolvex_san)
    add_compile_options(-fsanitize=${_tolvex_san} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${_tolvex_san})
    if("undefined" IN_LIST TOLVEX_SANITIZE)
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()
