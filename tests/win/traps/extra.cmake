# The traps suite drives both meters' real windows through the time-domain
# trace suite's, the frequency suite's and the screen suite's harnesses.
target_link_libraries(${target} PRIVATE kvtest_trace_support kvtest_freq_harness kvtest_screen_support user32 gdi32)
add_dependencies(${target} kvtest_tmformat)
if(TARGET kvtest_freqmeter_format)
  add_dependencies(${target} kvtest_freqmeter_format)
endif()
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
