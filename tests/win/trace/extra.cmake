# The trace suite plays the engine's part against Kavorel.dll's real window, through the
# time-domain meter suite's harness (fake host, host arrays, control input).
target_link_libraries(${target} PRIVATE kvtest_meter_harness user32 gdi32)
add_dependencies(${target} kvtest_tmformat)
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
# Compiled apart from the suite's other sources, whose names it shares (kFile, panel).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/TMesureRecordingTest.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
