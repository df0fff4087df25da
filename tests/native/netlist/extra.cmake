# The netlist reader is bench code, built here from its sources for the native suite.
file(GLOB netlist_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/netlist/*.cpp)
target_sources(${target} PRIVATE ${netlist_sources})
# The example circuits are read from the source tree.
target_compile_definitions(${target} PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
