# The solver core and the component models are bench code, built here from their sources
# (not the cycle matrix, which the solver does not use) with Eigen from libeigen3-dev.
file(GLOB solver_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/bench/telquard/core/*.cpp ${CMAKE_SOURCE_DIR}/bench/components/core/*.cpp)
list(FILTER solver_sources EXCLUDE REGEX "CycMat\\.cpp$")
target_sources(${target} PRIVATE ${solver_sources})
target_include_directories(${target} SYSTEM PRIVATE /usr/include/eigen3)
