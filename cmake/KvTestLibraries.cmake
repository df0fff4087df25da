# The test libraries: sources that several suites or benchmarks share, each compiled once.
set(t ${CMAKE_SOURCE_DIR}/tests)
if(WIN32)
  # The fake host, the libraries beside the suite, message pumping, the thread census.
  unset(target)
  include(${t}/support/support.cmake)
  # The time-domain meter's harness (fake host, host arrays, control input), the trace
  # suite's helpers over it, and the frequency meter's harness.
  kv_test_library(kvtest_meter_harness SOURCES ${t}/win/timemeter/MeterHarness.cpp
                  INCLUDE ${t}/win/timemeter LINK kvtest_support user32 gdi32)
  kv_test_library(kvtest_trace_support SOURCES ${t}/win/trace/TraceSupport.cpp
                  INCLUDE ${t}/win/trace LINK kvtest_meter_harness)
  kv_test_library(kvtest_freq_harness SOURCES ${t}/win/freqmeter/FreqHarness.cpp
                  INCLUDE ${t}/win/freqmeter LINK kvtest_support user32 gdi32)
  # A formatting library that exports FloatToStrElc, for the time meter's position
  # read-out: the meter, screen and traps suites find it beside themselves as tmformat.dll.
  add_library(kvtest_tmformat SHARED ${t}/win/timemeter/format/TestFormat.cpp)
  set_target_properties(kvtest_tmformat PROPERTIES PREFIX "" OUTPUT_NAME tmformat)
  kv_test_code(kvtest_tmformat)
  # The screen tools suite's window helpers (menus, the tooltip, the pointer), shared by
  # the traps suite.
  kv_test_library(kvtest_screen_support SOURCES ${t}/win/screen/ScreenSupport.cpp
                  INCLUDE ${t}/win/screen LINK kvtest_support user32)
  # The engine suite's host: records of a netlist as the bench host builds them, meters
  # opened through ChangeCompo and driven with real window messages.
  kv_test_library(kvtest_engine_harness SOURCES ${t}/win/tengine/EngineHarness.cpp
                  INCLUDE ${t}/win/tengine LINK kvtest_support kv_netlist user32 gdi32)
  # Screenshots are written with the header-only PNG writer of Debian's libstb-dev.
  target_include_directories(kvtest_meter_harness SYSTEM PUBLIC /usr/include/stb)
  target_include_directories(kvtest_freq_harness SYSTEM PUBLIC /usr/include/stb)
else()
  # The bench's solver core, component models and netlist reader, portable code that the
  # native suites test under the sanitizers; Eigen from Debian's libeigen3-dev.
  file(GLOB solver_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/bench/telquard/core/*.cpp ${CMAKE_SOURCE_DIR}/bench/components/core/*.cpp
    ${CMAKE_SOURCE_DIR}/bench/netlist/*.cpp)
  list(REMOVE_ITEM solver_sources ${KV_FIRST_SOURCES})  # compiled first (cmake/KvFirst.cmake)
  kv_test_library(kvtest_bench_code SOURCES ${solver_sources})
  target_include_directories(kvtest_bench_code SYSTEM PUBLIC /usr/include/eigen3)
  kv_take_first(kvtest_bench_code kvfirst_bench_code)
  # The engines' scripted world, shared by the engine and sweep suites; its assembly
  # replaces kv_core's.
  kv_test_library(kvtest_engine_world OBJECT SOURCES ${t}/native/engine/FakeAssembly.cpp)
endif()
