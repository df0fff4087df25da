# Test suites: every folder tests/native/AREA becomes one native executable and every folder
# tests/win/AREA one Windows executable run under wine and Xvfb (one process per suite: a
# wine start costs about a second). Each folder may hold an extra.cmake for libraries the
# suite links beyond kv_core and GoogleTest.
function(kv_add_test_areas)
  if(WIN32)
    set(kind win)
  else()
    set(kind native)
  endif()
  file(GLOB areas CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/${kind}/*)
  foreach(dir ${areas})
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(area ${dir} NAME)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
      continue()
    endif()
    set(target kvtest_${kind}_${area})
    add_executable(${target} ${sources})
    target_compile_options(${target} PRIVATE ${KV_WARNINGS})
    target_compile_definitions(${target} PRIVATE ${KV_OS_DEFINES})
    target_link_libraries(${target} PRIVATE kv_core gtest gmock gtest_main)
    if(EXISTS ${dir}/extra.cmake)
      include(${dir}/extra.cmake)
    endif()
    if(WIN32)
      # Each suite runs in a prefix and a folder of its own (its recordings land in the
      # folder), so that suites run in parallel never meet.
      set(rundir ${CMAKE_BINARY_DIR}/testrun/${area})
      file(MAKE_DIRECTORY ${rundir})
      add_test(NAME ${kind}_${area}
               COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh --xvfb $<TARGET_FILE:${target}>
               WORKING_DIRECTORY ${rundir})
      set_tests_properties(${kind}_${area} PROPERTIES ENVIRONMENT
        "KV_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefixes/${area};KV_WINEPREFIX_FRESH=1")
      # Suites load the DLLs of the library and the bench from the folder they run in.
      add_dependencies(${target} kv_all_windows_binaries)
    else()
      add_test(NAME ${kind}_${area} COMMAND ${target})
    endif()
    set_tests_properties(${kind}_${area} PROPERTIES TIMEOUT 900)
  endforeach()
endfunction()
