# The structured-exception guard itself, compiled into the suite from its source.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/engine/SehGuard.cpp)
# Two libraries of the culprit tests, beside the suite, which loads them: one that raises
# (one of its exports raises and handles it itself, in a guard frame of its own), and one
# that only relays a call to it.
if(NOT TARGET kvtest_raiser)
  add_library(kvtest_raiser SHARED ${CMAKE_CURRENT_LIST_DIR}/lib/Raiser.cpp ${CMAKE_SOURCE_DIR}/engine/SehGuard.cpp)
  target_link_libraries(kvtest_raiser PRIVATE kv_core)
  add_library(kvtest_relay SHARED ${CMAKE_CURRENT_LIST_DIR}/lib/Relay.cpp)
  foreach(lib kvtest_raiser kvtest_relay)
    set_target_properties(${lib} PROPERTIES PREFIX "")
    target_compile_definitions(${lib} PRIVATE ${KV_OS_DEFINES})
    target_compile_options(${lib} PRIVATE ${KV_WARNINGS})
  endforeach()
endif()
add_dependencies(${target} kvtest_raiser kvtest_relay)
