# ./kv itself is driven from a folder outside the project, as a user would.
target_compile_definitions(${target} PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
