# The meter suite drives Kavorel.dll's windows with real messages and takes screenshots
# (its harness is the test library kvtest_meter_harness); it also needs the formatting
# library kvtest_tmformat beside it for the position read-out.
target_link_libraries(${target} PRIVATE user32 gdi32)
add_dependencies(${target} kvtest_tmformat)
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
