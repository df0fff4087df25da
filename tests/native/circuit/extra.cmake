# The bench solver's cycle matrix is portable code outside kv_core (in the test library
# kvtest_bench_code); the assembly's suite calls it as the fake telquard.dll.
target_link_libraries(${target} PRIVATE kvtest_bench_code)
