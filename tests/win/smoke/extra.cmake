# A suite that crashes halfway must fail: the run of a page fault through the suites'
# launcher, in a prefix of its own, passes only when it ends with a failing status (wine's
# own debugger, started for an unhandled exception, ended such a process with 0).
set(rundir ${CMAKE_BINARY_DIR}/testrun/smoke_crash)
file(MAKE_DIRECTORY ${rundir})
add_test(NAME win_smoke_crash
         COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh --xvfb $<TARGET_FILE:${target}> --gtest_filter=Prefix.FaultHere
         WORKING_DIRECTORY ${rundir})
set_tests_properties(win_smoke_crash PROPERTIES WILL_FAIL TRUE TIMEOUT 300
                     ENVIRONMENT "KV_FAULT_HERE=1;KV_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefixes/smoke_crash;KV_WINEPREFIX_FRESH=1")
