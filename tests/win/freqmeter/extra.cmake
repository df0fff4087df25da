# The window suite loads Kavorel.dll like a host (its harness is the test library
# kvtest_freq_harness). A small DLL of its own stands in for the solver library's
# formatting function; the suite finds it beside itself.
add_library(kvtest_freqmeter_format SHARED ${CMAKE_SOURCE_DIR}/tests/win/freqmeter/format/FormatDll.cpp)
set_target_properties(kvtest_freqmeter_format PROPERTIES PREFIX "" OUTPUT_NAME kvtest_format)
kv_test_code(kvtest_freqmeter_format)
add_dependencies(${target} kvtest_freqmeter_format)
target_link_libraries(${target} PRIVATE user32 gdi32)
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
# Compiled apart from the suite's other sources, whose names they share (kEnglish).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/TFMesurePlotTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TFMesureTest.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
