# The longest compiles start first. Ninja starts the steps that are ready in the order its
# build file lists them, and CMake lists the top folder's targets before any sub-folder's;
# the bench solver's mode analysis and nodal matrices (Eigen) take several times longer
# than any other source, and started last they alone held up the end of a build. So their
# objects belong to OBJECT libraries made here, before every other target, and each target
# that has them takes them with its own options (kv_take_first where it is defined).
set(KV_FIRST_SOURCES ${CMAKE_SOURCE_DIR}/bench/telquard/core/Modes.cpp ${CMAKE_SOURCE_DIR}/bench/telquard/core/Mna.cpp)
if(WIN32)
  set(KV_FIRST_LIBRARIES kvfirst_telquard)            # the solver library
else()
  set(KV_FIRST_LIBRARIES kvfirst_bench_code kvfirst_parts)  # the suites' test library, the benchmarks'
endif()
foreach(name ${KV_FIRST_LIBRARIES})
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${KV_FIRST_SOURCES})
endforeach()

# kv_take_first(TARGET NAME): TARGET compiles the sources of NAME as its own (with its own
# compile options, definitions and include folders) into NAME's objects, which it links.
# Call it once TARGET's options are set; TARGET's own list of sources leaves them out.
function(kv_take_first target name)
  foreach(p COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES)
    set_property(TARGET ${name} PROPERTY ${p} "$<TARGET_PROPERTY:${target},${p}>")
  endforeach()
  # Eigen's own headers are the system's: no warnings of theirs.
  target_include_directories(${name} SYSTEM PRIVATE /usr/include/eigen3)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${name}>)
endfunction()
