# The bench solver's cycle matrix is portable code outside kv_core; the assembly's suite
# calls it as the fake telquard.dll.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/bench/telquard/core/CycMat.cpp)
