# The hosts and both sets of component libraries are spawned beside the suite; the
# examples and their settings are read from the source tree.
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
target_compile_definitions(${target} PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
