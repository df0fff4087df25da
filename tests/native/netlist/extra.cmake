# The netlist reader is bench code, built here from its sources for the native suite.
file(GLOB netlist_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/netlist/*.cpp)
target_sources(${target} PRIVATE ${netlist_sources})
