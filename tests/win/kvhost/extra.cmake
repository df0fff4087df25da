# The host's code in-process; kvhost.exe itself is spawned beside the suite.
target_link_libraries(${target} PRIVATE kvhost_lib)
add_dependencies(${target} kvhost)
