# The test library of the wine suites: the fake host, the libraries beside the suite,
# message pumping, the thread census, window hooks and the watch on a library's frees.
# A suite's extra.cmake includes this file and links kvtest_support.
if(NOT TARGET kvtest_support)
  add_library(kvtest_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/FakeHost.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FreeWatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Beside.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Pump.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Spawn.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Threads.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowHook.cpp)
  kv_test_target(kvtest_support)
  target_link_libraries(kvtest_support PUBLIC user32)
endif()
if(target)
  target_link_libraries(${target} PRIVATE kvtest_support)
endif()
