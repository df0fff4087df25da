# The meter suite drives Kavorel.dll's windows with real messages and takes screenshots
# (its harness is the test library kvtest_meter_harness); it also needs a formatting
# library that exports FloatToStrElc (built here, placed beside the suite as tmformat.dll)
# for the position read-out.
target_link_libraries(${target} PRIVATE user32 gdi32)
if(NOT TARGET kvtest_tmformat)
  add_library(kvtest_tmformat SHARED ${CMAKE_CURRENT_LIST_DIR}/format/TestFormat.cpp)
  set_target_properties(kvtest_tmformat PROPERTIES PREFIX "" OUTPUT_NAME tmformat)
  kv_test_code(kvtest_tmformat)
endif()
add_dependencies(${target} kvtest_tmformat)
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
