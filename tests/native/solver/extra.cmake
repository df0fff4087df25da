# The solver core, the component models, the shared cycle-matrix function and the
# netlist reader are bench code, linked from the test library kvtest_bench_code (Eigen
# from Debian's libeigen3-dev).
target_link_libraries(${target} PRIVATE kvtest_bench_code)
# ngspice's waveforms of the accuracy tests, made by fixtures/make_fixtures.py.
target_compile_definitions(${target} PRIVATE KV_SOLVER_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
