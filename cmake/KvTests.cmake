# Test suites: every folder tests/native/AREA becomes one native executable and every folder
# tests/win/AREA one Windows executable run under wine and Xvfb (one process per suite: a
# wine start costs about a second). Each folder may hold an extra.cmake for libraries the
# suite links beyond kv_core and GoogleTest.
#
# What keeps the build short: test code is compiled without optimisation or debug
# information (the native build keeps line tables, so that a sanitizer report still names
# file and line; its code is unoptimised anyway), every
# suite reuses one precompiled header of GoogleTest (and, in the Windows build, of
# windows.h), and a source that several suites use is compiled once into a test library
# (cmake/KvTestLibraries.cmake) rather than into each suite.

# Compile options of test code: suites and the libraries they share.
function(kv_test_code target)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS} ${KV_TEST_CODE_OPTIONS})
  target_compile_definitions(${target} PRIVATE ${KV_OS_DEFINES})
endfunction()

# The precompiled header every suite reuses: GoogleTest, the standard headers most suites
# include and, for Windows code, the one header that includes windows.h.
function(kv_test_pch)
  file(WRITE ${CMAKE_BINARY_DIR}/kvtest_pch.cpp "// The precompiled header's own translation unit.\n")
  add_library(kvtest_pch STATIC ${CMAKE_BINARY_DIR}/kvtest_pch.cpp)
  kv_test_code(kvtest_pch)
  target_link_libraries(kvtest_pch PRIVATE gtest)
  set(headers <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstring> <functional> <memory> <string> <vector>)
  if(WIN32)
    list(APPEND headers <atomic> <filesystem> <fstream> <sstream> <thread> ${CMAKE_SOURCE_DIR}/plugin/WinSupport.h)
  endif()
  target_precompile_headers(kvtest_pch PRIVATE ${headers})
endfunction()

# Test code that is not a suite (a shared test library, a helper library or program of a
# suite) takes the suites' options and precompiled header with this.
function(kv_test_target target)
  kv_test_code(${target})
  # GoogleTest's usage requirements (its defines) are part of the precompiled header.
  target_link_libraries(${target} PRIVATE gtest)
  target_precompile_headers(${target} REUSE_FROM kvtest_pch)
endfunction()

function(kv_add_test_areas)
  if(WIN32)
    set(kind win)
  else()
    set(kind native)
  endif()
  get_property(shared GLOBAL PROPERTY KV_SHARED_TEST_SOURCES)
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
    # A source of a shared test library is linked from there, not compiled again.
    set(libraries "")
    foreach(s ${sources})
      get_property(owner GLOBAL PROPERTY KV_TEST_LIBRARY_OF_${s})
      if(owner)
        list(REMOVE_ITEM sources ${s})
        list(APPEND libraries ${owner})
      endif()
    endforeach()
    set(target kvtest_${kind}_${area})
    add_executable(${target} ${sources})
    kv_test_target(${target})
    if(WIN32)
      # A Windows suite compiles as one translation unit: GCC takes half a second to load
      # the precompiled header, more than most test sources take themselves. A source whose
      # names meet another's is left out in the suite's extra.cmake (SKIP_UNITY_BUILD_INCLUSION).
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    endif()
    target_link_libraries(${target} PRIVATE ${libraries} kv_core gtest gtest_main)
    if(EXISTS ${dir}/extra.cmake)
      include(${dir}/extra.cmake)
    endif()
    if(WIN32)
      # Suites load the DLLs of the library and the bench from the folder they run in.
      add_dependencies(${target} kv_all_windows_binaries)
    endif()
    kv_add_suite_tests(${kind}_${area} ${target})
  endforeach()
endfunction()

# The longest suites: seconds of one process on a quiet machine. A first run, which has no
# times of its own yet, starts them first (later runs order by ctest's own measurements);
# one of more than half a minute runs as processes of about half a minute each
# (GoogleTest's shards of its cases), so that the suites end about together. Long tests
# that are no suite (the full disk, the wine oracle) take a COST where they are added.
set(KV_LONG_SUITES win_kvhost=60 win_pascal=55 win_screen=40 win_tengine=30 win_trace=27 win_faults=26
                   win_timemeter=25 win_freqmeter=23 win_traps=23 native_solver=19)

# kv_add_suite_tests(NAME TARGET): the suite's tests, NAME or NAME_1of2, NAME_2of2, ...
# Under wine each process runs in a prefix and a folder of its own (its recordings land
# in the folder), so that processes run in parallel never meet.
function(kv_add_suite_tests name target)
  set(seconds 0)
  foreach(entry ${KV_LONG_SUITES})
    if(entry MATCHES "^${name}=([0-9]+)$")
      set(seconds ${CMAKE_MATCH_1})
    endif()
  endforeach()
  math(EXPR shards "(${seconds} + 29) / 30")
  if(shards LESS 1)
    set(shards 1)
  endif()
  foreach(i RANGE 1 ${shards})
    set(test ${name})
    set(env "")
    if(shards GREATER 1)
      set(test ${name}_${i}of${shards})
      math(EXPR index "${i} - 1")
      set(env "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endif()
    if(WIN32)
      string(REGEX REPLACE "^win_" "" folder ${test})
      set(rundir ${CMAKE_BINARY_DIR}/testrun/${folder})
      file(MAKE_DIRECTORY ${rundir})
      add_test(NAME ${test} COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh --xvfb $<TARGET_FILE:${target}>
               WORKING_DIRECTORY ${rundir})
      list(APPEND env "KV_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefixes/${folder}" KV_WINEPREFIX_FRESH=1)
    else()
      add_test(NAME ${test} COMMAND ${target})
    endif()
    set_tests_properties(${test} PROPERTIES TIMEOUT 900)
    if(env)
      set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}")
    endif()
    if(seconds)
      math(EXPR cost "${seconds} / ${shards}")
      set_tests_properties(${test} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()

# A test library of sources that several suites (or a benchmark) use: compiled once with
# the test options. A suite whose folder holds one of the sources links the library
# instead of compiling it; other suites link it by name in their extra.cmake. OBJECT: its
# objects are linked whole into each suite, as when they were the suite's own (a stand-in
# that replaces a function of kv_core must be, or the archive's original would be taken).
function(kv_test_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OBJECT" "" "SOURCES;INCLUDE;LINK")
  if(arg_OBJECT)
    add_library(${name} OBJECT ${arg_SOURCES})
  else()
    add_library(${name} STATIC ${arg_SOURCES})
  endif()
  kv_test_target(${name})
  target_include_directories(${name} PUBLIC ${arg_INCLUDE})
  target_link_libraries(${name} PUBLIC kv_core gtest ${arg_LINK})
  foreach(s ${arg_SOURCES})
    set_property(GLOBAL PROPERTY KV_TEST_LIBRARY_OF_${s} ${name})
  endforeach()
endfunction()

kv_test_pch()
include(${CMAKE_CURRENT_LIST_DIR}/KvTestLibraries.cmake)
