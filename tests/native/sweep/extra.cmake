target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/native/engine/FakeAssembly.cpp)
