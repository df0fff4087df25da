# The structured-exception guard itself, compiled into the suite from its source.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/engine/SehGuard.cpp)
