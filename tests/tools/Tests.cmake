# The messages of the shared setup script (tools/common.sh): no sudo, and
# ~/.local/bin not on PATH.
add_test(NAME Tools.SetupMessages COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/common-test.sh)
