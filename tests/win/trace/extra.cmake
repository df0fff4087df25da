# The trace suite plays the engine's part against Kavorel.dll's real window, through the
# time-domain meter suite's harness (fake host, host arrays, control input).
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/win/timemeter/MeterHarness.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/win/timemeter)
target_link_libraries(${target} PRIVATE user32 gdi32)
if(TARGET kvtest_tmformat)
  add_dependencies(${target} kvtest_tmformat)
endif()
# stb_image_write for the screenshot of a sine trace (header only; Debian's libstb-dev).
target_include_directories(${target} SYSTEM PRIVATE /usr/include/stb)
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
