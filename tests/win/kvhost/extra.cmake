# The host's code in-process; kvhost.exe itself is spawned beside the suite.
target_link_libraries(${target} PRIVATE kvhost_lib)
add_dependencies(${target} kvhost)
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
# A full disk, made with a file-size limit around a kvhost run (full-disk.sh says how).
add_test(NAME win_kvhost_full_disk
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win/kvhost/full-disk.sh $<TARGET_FILE_DIR:kvhost>
                 ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${CMAKE_BINARY_DIR}/testrun/kvhost-full-disk)
# Started among the first (its COST is its seconds): it takes a third of a minute.
set_tests_properties(win_kvhost_full_disk PROPERTIES TIMEOUT 300 COST 23)
