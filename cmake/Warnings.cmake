add_library(tolvex_warnings INTERFACE)
target_compile_options(tolvex_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-unused-parameter)
