# The fault suite drives a test build of the library, KavorelFaults.dll: the shipped
# Kavorel.dll's own objects and the framework's, except the files that hold fault points
# (ui/FaultHook.h: the framework's and the spectrum window's), which are compiled again
# with KV_FAULT_HOOK, so that the suite can make our window code throw or fault while an
# engine runs. The shipped library carries none.
# The suite shares the engine suite's harness (fake host, host records, bench libraries).
if(NOT TARGET KavorelFaults)
  set(kv_fault_point_sources ui/Form.cpp ui/Control.cpp ui/Thread.cpp ui/FaultHook.cpp timemeter/SpectrumView.cpp)
  list(TRANSFORM kv_fault_point_sources PREPEND ${CMAKE_SOURCE_DIR}/)
  add_library(KavorelFaults SHARED ${kv_fault_point_sources}
    "$<FILTER:$<TARGET_OBJECTS:Kavorel>,EXCLUDE,/timemeter/SpectrumView\\.cpp\\.obj$>"
    "$<FILTER:$<TARGET_OBJECTS:kv_ui>,EXCLUDE,/ui/(Form|Control|Thread|FaultHook)\\.cpp\\.obj$>")
  set_target_properties(KavorelFaults PROPERTIES PREFIX "" OUTPUT_NAME KavorelFaults)
  target_compile_definitions(KavorelFaults PRIVATE ${KV_OS_DEFINES} KV_BUILDING_DLL KV_FAULT_HOOK)
  target_compile_options(KavorelFaults PRIVATE ${KV_WARNINGS})
  target_link_libraries(KavorelFaults PRIVATE kv_core comctl32 comdlg32 gdi32 user32 kernel32 msimg32)
  add_dependencies(KavorelFaults Kavorel)
endif()
add_dependencies(${target} KavorelFaults)
target_link_libraries(${target} PRIVATE kvtest_engine_harness user32 gdi32)
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
