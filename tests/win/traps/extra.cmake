# The traps suite drives both meters' real windows through the time-domain
# trace suite's, the frequency suite's and the screen suite's harnesses.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/win/timemeter/MeterHarness.cpp
                                 ${CMAKE_SOURCE_DIR}/tests/win/trace/TraceSupport.cpp
                                 ${CMAKE_SOURCE_DIR}/tests/win/freqmeter/FreqHarness.cpp
                                 ${CMAKE_SOURCE_DIR}/tests/win/screen/ScreenSupport.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/win/timemeter ${CMAKE_SOURCE_DIR}/tests/win/trace
                                             ${CMAKE_SOURCE_DIR}/tests/win/freqmeter ${CMAKE_SOURCE_DIR}/tests/win/screen)
target_link_libraries(${target} PRIVATE user32 gdi32)
if(NOT TARGET kvtest_tmformat)
  add_library(kvtest_tmformat SHARED ${CMAKE_SOURCE_DIR}/tests/win/timemeter/format/TestFormat.cpp)
  set_target_properties(kvtest_tmformat PROPERTIES PREFIX "" OUTPUT_NAME tmformat)
endif()
add_dependencies(${target} kvtest_tmformat)
if(TARGET kvtest_freqmeter_format)
  add_dependencies(${target} kvtest_freqmeter_format)
endif()
target_include_directories(${target} SYSTEM PRIVATE /usr/include/stb)
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
