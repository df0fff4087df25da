# The netlist reader is bench code, linked from the test library kvtest_bench_code.
target_link_libraries(${target} PRIVATE kvtest_bench_code)
# The example circuits are read from the source tree.
target_compile_definitions(${target} PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
