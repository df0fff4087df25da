# The screen tools suite drives both meters' real windows through the time-domain trace
# suite's and the frequency suite's harnesses (fake host, host arrays, engine stand-ins).
target_link_libraries(${target} PRIVATE kvtest_trace_support kvtest_freq_harness user32 gdi32)
add_dependencies(${target} kvtest_tmformat)
if(TARGET kvtest_freqmeter_format)
  add_dependencies(${target} kvtest_freqmeter_format)
endif()
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
