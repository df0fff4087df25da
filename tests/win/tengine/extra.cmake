# The engine suite drives Kavorel.dll's time-domain meter like a host: windows and real
# messages, the bench's component libraries and solver beside it, host records built with
# the bench's netlist reader. A scripted solver library, built here in one variant per
# missing solver function, stands in for telquard.dll where the test chooses the outcomes;
# the suite enters it in TabDll under the name "telquard.dll".
target_link_libraries(${target} PRIVATE kv_netlist user32 gdi32)
set(tengine_variants
  tsolver_full:NONE
  tsolver_nomathlock:TS_WITHOUT_MATHLOCK
  tsolver_nonewton:TS_WITHOUT_NEWTON
  tsolver_nofunccompo:TS_WITHOUT_FUNCCOMPO
  tsolver_nocalcirlin:TS_WITHOUT_CALCIRLIN
  tsolver_nocycmat:TS_WITHOUT_CYCMAT)
foreach(variant ${tengine_variants})
  string(REPLACE ":" ";" parts ${variant})
  list(GET parts 0 name)
  list(GET parts 1 define)
  if(NOT TARGET ${name})
    add_library(${name} SHARED ${CMAKE_CURRENT_LIST_DIR}/script/ScriptSolver.cpp)
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    kv_test_code(${name})
    target_compile_definitions(${name} PRIVATE ${define})
  endif()
  add_dependencies(${target} ${name})
endforeach()
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
# Compiled apart from the suite's other sources, whose names they share (kLoop, kRcStep,
# kBandPass, MissingCase).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/FaultTest.cpp ${CMAKE_CURRENT_LIST_DIR}/StatusTipTest.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/ScriptedRunTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PendingStartTest.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
