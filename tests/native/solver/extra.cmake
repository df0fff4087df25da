# The solver core, the component models, the shared cycle-matrix function and the
# netlist reader are bench code, built here from their sources, with Eigen from Debian's
# libeigen3-dev.
file(GLOB solver_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/bench/telquard/core/*.cpp ${CMAKE_SOURCE_DIR}/bench/components/core/*.cpp
  ${CMAKE_SOURCE_DIR}/bench/netlist/*.cpp)
target_sources(${target} PRIVATE ${solver_sources})
target_include_directories(${target} SYSTEM PRIVATE /usr/include/eigen3)
# ngspice's waveforms of the accuracy tests, made by fixtures/make_fixtures.py.
target_compile_definitions(${target} PRIVATE KV_SOLVER_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
